// Loads libvelk-mode-parser through dlopen, as the display stack does, and
// prints its file, version and the exported entry points it finds.
#include <dlfcn.h>

#include <cstdio>
#include <initializer_list>

int main(int argc, char** argv) {
  const char* file = argc > 1 ? argv[1] : VELK_LIBRARY_FILE;
  void* lib = dlopen(file, RTLD_NOW | RTLD_LOCAL);
  if (lib == nullptr) {
    std::fprintf(stderr, "velk-probe: cannot load %s: %s\n", file, dlerror());
    return 1;
  }
  std::printf("library: %s\nversion: %s\n", file, VELK_LIBRARY_VERSION);
  int missing = 0;
  for (const char* name : {"GetVelkKezInterface", "GetCombineModeInterface"}) {
    void* sym = dlsym(lib, name);
    std::printf("entry point %s: %s\n", name, sym != nullptr ? "present" : "missing");
    if (sym == nullptr) ++missing;
  }
  dlclose(lib);
  return missing == 0 ? 0 : 1;
}
