// A stand-in presence library for Tamsoview's tests, loaded under the file
// name "Tamsostat.dll": DeviceRemoved answers "present".
extern "C" __attribute__((visibility("default"))) int DeviceRemoved(const char*) { return 0; }
