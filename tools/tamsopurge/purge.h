// Tamsopurge's purge: deletes the INF files, with their PNF files, of the
// chip maker's own drivers for the chip family from the Windows folder's
// INF folders.
#pragma once

#include <string>

namespace tamsopurge {

// Examines one INF file of a folder (a Win32 path ending in '\'): when it
// names one of the chip family's default hardware IDs and the chip maker's
// word, it is deleted with the PNF file of its name in the same folder.
// False only when such a file could not be deleted; files that cannot be
// opened, and names with path characters, are passed over.
bool PurgeInfFile(const std::string& folder, const std::string& name);

// Purges "\INF\" and then "\INF\OTHER\" of the Windows folder; false when
// a file of the chip maker's stayed.
bool PurgeInfFiles();

}  // namespace tamsopurge
