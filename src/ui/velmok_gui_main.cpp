// Windowed program entry. Until the application window exists this only
// reports that the window is not built yet.
#include <iostream>

int main() {
    std::cout << "velmok-gui: the window is not built yet\n";
    return 0;
}
