// Prints the version of the VynUSB3 library this program loaded.
#include <VynUSB3/Version.h>

#include <iostream>

int main()
{
    std::cout << "VynUSB3 " << VynUSB3::GetLibraryVersion() << '\n';
    return 0;
}
