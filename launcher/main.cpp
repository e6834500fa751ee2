// The `reef` executable: picks, stages and runs the client core.
#include "launcher/launcher.hpp"

int main(int argc, char** argv) { return reef::launcher::run(argc, argv); }
