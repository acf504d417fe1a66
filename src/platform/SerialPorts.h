#pragma once
#include <QString>
#include <vector>

// The serial devices present, for choosing one by name rather than by a
// port number: the USB adapters under /dev/serial/by-id (names that stay
// the same whichever socket the adapter is in), the ttyUSB and ttyACM
// devices, and the built-in ttyS ports that have hardware behind them.
namespace serialports {

struct Port {
    QString path;                    // what a setting names: the by-id link, or the device itself
    QString target;                  // the device the path stands for (the same when no link)
    QString maker, product, serial;  // what the system knows, possibly nothing
};

// Where the devices are looked for: /dev, or the folder NIVARO_DEV_ROOT
// names (tests stand a folder of links to pseudo-terminals in for it).
QString deviceRoot();

// The devices present now, links first, each device once.
std::vector<Port> present();

// One line for a list: the path, what it stands for, maker, product, serial.
QString describe(const Port& p);

}  // namespace serialports
