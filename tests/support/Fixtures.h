/*
 * Builds paths to test data files below the MURRELIX_FIXTURES directory.
 */
#pragma once
#include <string>

inline std::string fixturePath(const std::string& name)
{
    return std::string(MURRELIX_FIXTURES) + "/" + name;
}
