// The driver module the host loads: the file for this host's width (the
// x64 build loads tamsonic64.so, the x86 build tamsonic.so, both built from
// the same sources) or the one a machine description names, always from
// the host's own folder; and the width of a module file, read from its ELF
// header, so that a module of the other width is refused with a clear
// message instead of dlopen's.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace machine {

// Pointer width of this host program, in bits: the width of the modules it loads.
inline constexpr unsigned kHostWidthBits = sizeof(void*) * 8;
inline constexpr const char* kDriverModuleFile64 = "tamsonic64.so";
inline constexpr const char* kDriverModuleFile32 = "tamsonic.so";
// The module NDIS would load for this build, and the service it runs as.
inline constexpr const char* kDriverModuleFile =
    kHostWidthBits == 64 ? kDriverModuleFile64 : kDriverModuleFile32;
inline constexpr const char* kDriverService = "tamsonic";

// 32 or 64 from the ELF header of `file`; nothing, with `error` set, when
// the file cannot be read or is no ELF object of either class.
std::optional<unsigned> ModuleWidthBits(const std::filesystem::path& file, std::string& error);

// Empty when `file` is a module this host can load; else why not.
std::string CheckModuleWidth(const std::filesystem::path& file, unsigned& widthBits);

}  // namespace machine
