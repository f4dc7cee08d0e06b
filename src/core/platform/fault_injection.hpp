// A test hook into the file operations that change the disk. Production code never
// installs one; tests use it to make the Nth create, write, rename, copy or remove
// fail and then check that nothing was lost. The hook is process-wide; install it
// only while no other thread does file work.
#pragma once

namespace stowpad::faults {

enum class Operation { create, write, rename, copy, remove };

// Returns 0 to let the step run, or an errno value the step then fails with.
using Hook = int (*)(Operation operation, void* context);

void install(Hook hook, void* context) noexcept;
void uninstall() noexcept;

// Consulted by the file layer before each step; 0 when no hook is installed.
int check(Operation operation) noexcept;

}  // namespace stowpad::faults
