// Prints the informational version that the build stamped in.
#include <cstdio>

#include "endpoints/BuildVersion.hpp"

int main() { std::puts(Valdrome::Routes::BuildVersion::Informational().c_str()); }
