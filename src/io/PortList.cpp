#include "io/PortList.h"
#include "io/SerialPort.h"

bool EnumComPorts(std::vector<unsigned>& ports)
{
    // Present and free, or present and held by someone (the console's own open sign port
    // among them), or present but out of this user's reach: the list shows all three, and
    // the dialog says which for the selected entry.
    ports.clear();
    for (unsigned n = 1; n <= 255; ++n) {
        if (CSerialPort::Probe(int(n)).state != CSerialPort::PortState::Absent)
            ports.push_back(n);
    }
    return true;
}
