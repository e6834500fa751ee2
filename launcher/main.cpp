// The `reef` executable: hands argv to the client core.
extern "C" int nucore_main(int argc, char** argv);

int main(int argc, char** argv) { return nucore_main(argc, argv); }
