# Per-frame security on the air: frames the driver encrypts are decrypted
# by tshark (and TKIP's Michael checked by scapy) given only the key;
# frames scapy and OpenSSL encrypt are played to the card and reach the
# protocol, or are dropped and counted (replays, bad MICs, bad ICVs).
if(TARGET tamsomachine)
  tamso_add_test(miniport_security_tx_air_test LABEL driver
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/security_tx_air_test.cpp
    LIBS tamsonic_core tamsomachine tamsokernel tamsowin32 tamso_tshark_judge)
  target_compile_definitions(miniport_security_tx_air_test PRIVATE
    TAMSO_SECURITY_FRAMES="${CMAKE_CURRENT_LIST_DIR}/security_frames/security_frames.py"
    TAMSO_CKIP_REFERENCE="${CMAKE_SOURCE_DIR}/driver/mac/tests/ckip_reference.py")
  tamso_add_test(miniport_security_rx_air_test LABEL driver
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/security_rx_air_test.cpp
    LIBS tamsonic_core tamsomachine tamsokernel tamsowin32 tamso_tshark_judge)
  target_compile_definitions(miniport_security_rx_air_test PRIVATE
    TAMSO_SECURITY_FRAMES="${CMAKE_CURRENT_LIST_DIR}/security_frames/security_frames.py"
    TAMSO_CKIP_REFERENCE="${CMAKE_SOURCE_DIR}/driver/mac/tests/ckip_reference.py")
  # The card and the machine's access point under each cipher.
  tamso_add_test(miniport_security_ap_air_test LABEL driver
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/security_ap_air_test.cpp
    LIBS tamsonic_core tamsomachine tamsokernel tamsowin32 tamso_tshark_judge)
  target_compile_definitions(miniport_security_ap_air_test PRIVATE
    TAMSO_SECURITY_FRAMES="${CMAKE_CURRENT_LIST_DIR}/security_frames/security_frames.py"
    TAMSO_AP_CIPHER_FRAMES="${CMAKE_SOURCE_DIR}/machine/air/tests/ap_cipher_frames.py")
  # The card's own connect to the machine's access point under each cipher,
# and under WEP with CKIP with and without the access point's CCX element.
  tamso_add_test(miniport_security_connect_air_test LABEL driver
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/security_connect_air_test.cpp
    LIBS tamsonic_core tamsomachine tamsokernel tamsowin32 tamso_tshark_judge)
  target_compile_definitions(miniport_security_connect_air_test PRIVATE
    TAMSO_SECURITY_FRAMES="${CMAKE_CURRENT_LIST_DIR}/security_frames/security_frames.py"
    TAMSO_AP_CIPHER_FRAMES="${CMAKE_SOURCE_DIR}/machine/air/tests/ap_cipher_frames.py"
    TAMSO_CKIP_REFERENCE="${CMAKE_SOURCE_DIR}/driver/mac/tests/ckip_reference.py")
  # The card as an access point relaying its stations' protected frames.
  tamso_add_test(miniport_security_relay_air_test LABEL driver
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/security_relay_air_test.cpp
    LIBS tamsonic_core tamsomachine tamsokernel tamsowin32 tamso_tshark_judge)
  target_compile_definitions(miniport_security_relay_air_test PRIVATE
    TAMSO_SECURITY_FRAMES="${CMAKE_CURRENT_LIST_DIR}/security_frames/security_frames.py")
endif()
