/*
 * Routes each port access to the newest mapping that holds the port and hands the device an offset
 * within its range. The mapping list is shared by the whole program and filled on first access by
 * the active host.
 */
#include "platform/port_bus.h"

#include <vector>

#include "platform/host.h"

namespace {

struct Mapping {
    uint16_t first;
    uint16_t count;
    PortDevice* device;
};

struct PortBus {
    std::vector<Mapping> mappings;  // the newest first
    bool placed = false;
};

PortBus bus;

void FirstUse() {
    if (bus.placed) return;
    // Set before the call, so that a port access made while the host places its devices does not
    // come back here.
    bus.placed = true;
    ActiveHost().PlacePortDevices();
}

const Mapping* Find(uint16_t port) {
    FirstUse();
    for (const Mapping& m : bus.mappings)
        if (port >= m.first && port - m.first < m.count) return &m;
    return nullptr;
}

}  // namespace

uint8_t PortIn(uint16_t port) {
    const Mapping* m = Find(port);
    return m ? m->device->In(static_cast<uint16_t>(port - m->first)) : 0xFF;
}

void PortOut(uint16_t port, uint8_t value) {
    if (const Mapping* m = Find(port)) m->device->Out(static_cast<uint16_t>(port - m->first), value);
}

void MapPorts(uint16_t first, uint16_t count, PortDevice* device) {
    bus.mappings.insert(bus.mappings.begin(), {first, count, device});
}

void UnmapPorts(PortDevice* device) {
    std::erase_if(bus.mappings, [device](const Mapping& m) { return m.device == device; });
}

void ResetPortBus() { bus = PortBus{}; }
