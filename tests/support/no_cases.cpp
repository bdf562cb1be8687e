// The whole of a test program whose cases were all left out of this build
// (VELMORA_END_TO_END_TESTS off): it links and runs no case.
