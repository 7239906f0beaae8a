// The PC's I/O ports: one-byte input and output. Devices sit on ranges of
// ports; a port no device answers reads FFh and takes writes without effect,
// as an empty ISA slot does.
#pragma once
#include <cstdint>

class PortDevice {
public:
    // offset counts from the first port of the device's range.
    virtual uint8_t In(uint16_t offset) = 0;
    virtual void Out(uint16_t offset, uint8_t value) = 0;

protected:
    ~PortDevice() = default;
};

uint8_t PortIn(uint16_t port);
void PortOut(uint16_t port, uint8_t value);

// Puts a device on ports first .. first + count - 1 (it takes them over from
// any device there before). The bus does not own it.
void MapPorts(uint16_t first, uint16_t count, PortDevice* device);
// Takes a device off every port it answers.
void UnmapPorts(PortDevice* device);
// Nothing on the bus. The first port access afterwards lets the active host
// put its devices on it (Host::PlacePortDevices), so that a card is looked
// for only when the program looks.
void ResetPortBus();
