#include "platform/PortList.h"
#include "platform/SerialPort.h"

namespace {
// Is device n there? Present and free, or present and held by someone (the console's own
// open sign port among them), or present but out of this user's reach: the list shows all
// three, and the dialog says which for the selected entry.
bool probePort(int n)
{
    return CSerialPort::Probe(n).state != CSerialPort::PortState::Absent;
}
} // namespace

bool EnumComPorts(std::vector<unsigned>& ports)
{
    ports.clear();
    for (unsigned n = 1; n <= 255; ++n) {
        if (probePort(int(n)))
            ports.push_back(n);
    }
    return true;
}
