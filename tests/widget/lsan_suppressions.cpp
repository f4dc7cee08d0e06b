// Fontconfig keeps its configuration until exit on purpose; the leak checker of
// sanitizer builds is told so. Unused in other builds.
extern "C" __attribute__((used, visibility("default"))) const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\n";
}
