/*
 * Starts the batch tool: passes the words after the program name to cli::run and returns its
 * status.
 */
#include "Commands.h"
#include "CompareCommand.h"

#include <iostream>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
    std::ios::sync_with_stdio(false);
    cli::setQuickExit(true);
    const std::vector<std::string> args(argv + 1, argv + argc);
    const int status = cli::run(args, std::cout, std::cerr);
    std::cout.flush();
    return status;
}
