# The 32-bit (i386) build on an x86-64 Debian machine: clang with -m32 over
# the multilib g++'s i386 runtime and the i386 libraries of Debian's
# multiarch folders (clang builds it in four fifths of g++'s time). Use with
#   cmake -S . -B build/x86 -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-x86.cmake
# The top-level CMakeLists.txt sees a 4-byte pointer and builds only the
# driver, the kernel environment, the machine and the host (TAMSO_X86).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(CMAKE_C_COMPILER clang)
set(CMAKE_CXX_COMPILER clang++)
# 64-bit file offsets and inode numbers, as the 64-bit build has them: without
# them readdir and stat fail (EOVERFLOW) on file systems with large inodes.
set(CMAKE_C_FLAGS_INIT "-m32 -D_FILE_OFFSET_BITS=64")
set(CMAKE_CXX_FLAGS_INIT "-m32 -D_FILE_OFFSET_BITS=64")
set(CMAKE_EXE_LINKER_FLAGS_INIT -m32)
set(CMAKE_SHARED_LINKER_FLAGS_INIT -m32)
set(CMAKE_MODULE_LINKER_FLAGS_INIT -m32)
# clang calls libatomic for the 64-bit atomics it cannot prove aligned on
# i386 (g++ inlines them).
set(CMAKE_C_STANDARD_LIBRARIES_INIT -latomic)
set(CMAKE_CXX_STANDARD_LIBRARIES_INIT -latomic)
set(CMAKE_LIBRARY_ARCHITECTURE i386-linux-gnu)
# Libraries and CMake package files come from the i386 folders, never from
# the x86-64 ones.
set(CMAKE_IGNORE_PATH /usr/lib/x86_64-linux-gnu /usr/lib/x86_64-linux-gnu/cmake)
# The 32-bit programs (the tests, and the host the tests start) run directly
# where the kernel runs i386 programs; on a kernel built without that
# (ia32 emulation off, as on some virtual machines) they run under QEMU's
# user-mode emulator qemu-i386 (Debian's qemu-user). The probe runs the i386
# dynamic loader, an i386 program every multilib machine has.
execute_process(COMMAND /lib/ld-linux.so.2 --version
                RESULT_VARIABLE tamso_x86_native OUTPUT_QUIET ERROR_QUIET)
if(NOT tamso_x86_native EQUAL 0)
  find_program(TAMSO_QEMU_I386 qemu-i386)
  if(NOT TAMSO_QEMU_I386)
    message(FATAL_ERROR "this kernel does not run i386 programs and qemu-i386 (qemu-user) is missing")
  endif()
  set(CMAKE_CROSSCOMPILING_EMULATOR ${TAMSO_QEMU_I386})
endif()
