// Test helper: tshark as the judge of a capture. Runs tshark on a pcap
// file (no shell; arguments passed as they are) and gives back the fields
// asked for, one row per packet, and every malformed packet or expert
// error it reports (the FCS checked). Also the lines of the tests' own
// judges written in Python.
#pragma once

#include <string>
#include <vector>

namespace machine::air::testing {

bool TsharkAvailable();

// Rows of `-T fields` output for the fields, after the display filter
// (empty: every packet); extra `-o name:value` preferences may be given.
// Several occurrences of one field are joined with ','.
std::vector<std::vector<std::string>> TsharkFields(const std::string& pcap,
                                                   const std::vector<std::string>& fields,
                                                   const std::string& filter = "",
                                                   const std::vector<std::string>& prefs = {});

// One line per malformed packet or expert message of error severity
// ("<frame number>: <message>"); empty for a clean capture.
std::vector<std::string> TsharkProblems(const std::string& pcap,
                                        const std::vector<std::string>& prefs = {});

// The lines an outside judge prints (Debian's Python, which sees scapy,
// running `script` with the arguments; no shell). The judge must succeed.
std::vector<std::string> PythonJudgeLines(const std::string& script, const std::vector<std::string>& args);

// The capture path for the running test, in a folder of this process's own:
// <build folder>/captures/run-XXXXXX/<suite>.<test>.pcap. The folder is
// removed at the end of the program when every test passed (unless
// TAMSO_KEEP is set), kept when one failed.
std::string CapturePathForTest();

}  // namespace machine::air::testing
