// A link between a workstation and the well database's server for a crew's
// trial by hand: the stalling relay as a program on 127.0.0.1, driven line by
// line on its standard input, each command answered "ok" (or "bad command").
//   link <delay ms> <bytes a second>   a slow link (0 0: as fast as the loopback)
//   freeze | thaw                      forwards nothing / everything held
//   cut | restore                      closes every connection and refuses / accepts again
// It ends with its input. Argument: the server's port on 127.0.0.1.
#include "StallingRelay.h"

#include <cstdlib>
#include <iostream>
#include <sstream>
#include <string>

int main(int argc, char** argv) {
    const int target = argc == 2 ? std::atoi(argv[1]) : 0;
    if (target <= 0 || target > 65535) {
        std::cerr << "usage: tubingstat_relay <server port>\n";
        return 2;
    }
    TStallingRelay relay{quint16(target)};
    if (relay.Port() == 0) {
        std::cerr << "tubingstat_relay: cannot listen on 127.0.0.1\n";
        return 1;
    }
    std::cout << "relay: listening on 127.0.0.1:" << relay.Port() << std::endl;
    std::string line;
    while (std::getline(std::cin, line)) {
        std::istringstream words(line);
        std::string command;
        if (!(words >> command)) continue;
        int delay = 0, rate = 0;
        bool known = true;
        if (command == "link" && (words >> delay >> rate) && delay >= 0 && rate >= 0) relay.SetLink(delay, rate);
        else if (command == "freeze") relay.Stall(true);
        else if (command == "thaw") relay.Stall(false);
        else if (command == "cut") relay.Cut(true);
        else if (command == "restore") relay.Cut(false);
        else known = false;
        std::cout << (known ? "ok" : "bad command") << std::endl;
    }
    return 0;
}
