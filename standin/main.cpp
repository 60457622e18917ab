// korvid-standin: a local stand-in for the KORVID service, with demo data for every kind of
// account. See README.md beside this file for the demo accounts and options.
#include "server.h"

#include <cstdio>
#include <iostream>

int main(int argc, char **argv)
{
    korvid::standin::Options options;
    std::string error;
    if (!korvid::standin::parseOptions(argc, argv, options, error)) {
        std::cerr << error << '\n';
        return 2;
    }
    korvid::standin::Server server(options);
    const int port = server.bind();
    if (port <= 0) {
        std::cerr << "korvid-standin: cannot listen on 127.0.0.1:" << options.port << '\n';
        return 1;
    }
    std::cout << "korvid-standin listening on http://127.0.0.1:" << port << std::endl;
    server.run();
    return 0;
}
