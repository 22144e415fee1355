#include <iostream>

int main() {
    std::cout << "VELMOK " << VELMOK_VERSION_STRING << "\n";
    return 0;
}
