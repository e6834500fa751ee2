#pragma once
// The host: parses the command line, applies the settings of the build to the
// device profile, makes the engine, loads the start scene and runs the frame
// loop until something quits. Exit codes: 0 quit, 1 a scenario expectation
// failed, 2 usage, 3 time limit.
namespace reef {

int run_host(int argc, char** argv);

} // namespace reef
