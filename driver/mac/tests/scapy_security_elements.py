# Peer WPA and RSN elements built by scapy, one per line: "<name> <body hex>"
# (the body without element ID and length). The driver's parser test looks
# each one up by name; the values that every row expects follow from what
# is asked of scapy here.
from scapy.layers.dot11 import AKMSuite, Dot11EltMicrosoftWPA, Dot11EltRSN, RSNCipherSuite

WPA = 0x0050F2
RSN = 0x000FAC


def rsn(group, pairwise, akms, pre_auth=0, **fields):
    return Dot11EltRSN(group_cipher_suite=RSNCipherSuite(oui=RSN, cipher=group),
                       pairwise_cipher_suites=[RSNCipherSuite(oui=RSN, cipher=c) for c in pairwise],
                       akm_suites=[AKMSuite(oui=RSN, suite=a) for a in akms],
                       pre_auth=pre_auth, **fields)


def wpa(group, pairwise, akms, **fields):
    return Dot11EltMicrosoftWPA(group_cipher_suite=RSNCipherSuite(oui=WPA, cipher=group),
                                pairwise_cipher_suites=[RSNCipherSuite(oui=WPA, cipher=c) for c in pairwise],
                                akm_suites=[AKMSuite(oui=WPA, suite=a) for a in akms], **fields)


elements = {
    # Every cipher suite type offered, two AKM suites, pre-authentication.
    "rsn_every_suite": rsn(4, [1, 2, 3, 4, 5], [1, 2], pre_auth=1),
    "wpa_every_suite": wpa(2, [1, 2, 3, 4, 5], [2, 1]),
    "rsn_tkip_only": rsn(2, [2], [2]),
    "rsn_group_wep40": rsn(1, [4], [1]),
    "rsn_group_wrap": rsn(3, [4], [1]),
    "rsn_group_wep104": rsn(5, [2], [2]),
    "rsn_group_six": rsn(6, [4], [2]),
    "rsn_akm_three": rsn(4, [4], [3, 2]),
    "wpa_version_two": wpa(2, [2], [2], version=2),
    "rsn_pairwise_wpa_oui": Dot11EltRSN(group_cipher_suite=RSNCipherSuite(oui=RSN, cipher=4),
                                        pairwise_cipher_suites=[RSNCipherSuite(oui=WPA, cipher=4)],
                                        akm_suites=[AKMSuite(oui=RSN, suite=2)]),
    # Counts that lie about the suites that follow.
    "rsn_pairwise_count_five_of_one": rsn(4, [4], [2], nb_pairwise_cipher_suites=5),
    "rsn_pairwise_count_max": rsn(4, [4], [2], nb_pairwise_cipher_suites=0xFFFF),
    "rsn_pairwise_count_zero": rsn(4, [4], [2], nb_pairwise_cipher_suites=0),
    "rsn_akm_count_four_of_one": rsn(4, [4], [2], nb_akm_suites=4),
    "rsn_akm_count_zero": rsn(4, [4], [2], nb_akm_suites=0),
    "wpa_pairwise_count_three_of_one": wpa(2, [2], [2], nb_pairwise_cipher_suites=3),
}

for name, element in elements.items():
    print(name, bytes(element)[2:].hex())
