// Running a program from a test and taking what it prints.
#pragma once

#include <string>
#include <vector>

namespace tvtest {

// Runs argv (argv[0] is the program's path) with standard input from
// /dev/null, in the environment env (the test's own when null). Returns
// what it wrote on standard output, and on standard error too when
// withErrors is true (interleaved as a terminal would show them); its exit
// status in *status, -1 when it could not start or did not exit.
std::string RunProgram(const std::vector<std::string>& argv, const std::vector<std::string>* env,
                       bool withErrors, int* status);

}  // namespace tvtest
