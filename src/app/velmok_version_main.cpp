/*
 * Prints the program name and its version string on one line and exits with 0.
 */
#include "platform/version.hpp"

#include <iostream>

int main() {
    std::cout << "VELMOK " << velmok::utils::getVersionString() << "\n";
    return 0;
}
