# Link libraries of tamsowin32, one block per concern.

# Registry: the machine's SQLite database.
find_package(SQLite3 REQUIRED)
target_link_libraries(tamsowin32 PRIVATE SQLite::SQLite3)

# Module loading (dlopen) of library_loader.
target_link_libraries(tamsowin32 PRIVATE ${CMAKE_DL_LIBS})

# Waits, Sleep and the registry's busy wait run on the one clock.
target_link_libraries(tamsowin32 PUBLIC tamsoclock)

# Device removal and re-enumeration from a process of its own ask the
# machine's host over its request socket.
target_link_libraries(tamsowin32 PRIVATE tamsohost_client)

# The certificate stores read their certificates with OpenSSL.
find_package(OpenSSL REQUIRED)
target_link_libraries(tamsowin32 PRIVATE OpenSSL::Crypto)

# WinVerifyTrust checks CMS signatures with OpenSSL (linked above).
