# The CS8900a Ethernet cartridge over a fake capture back end (also beside
# a Retro Replay) and, in a
# network namespace of its own, over libpcap on a veth pair; the Digimax in
# the whole machine, its samples recorded and read back by sox.
nubo_test(expansion_eth_tests
    expansion/tfe_test.cpp
    expansion/tfe_pcap_test.cpp
    expansion/tfe_rr_test.cpp
    expansion/digimax_test.cpp)
nubo_use_test_roms(expansion_eth_tests)
