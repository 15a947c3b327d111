"""Desktop services for the virtual desktop's session bus, in one process: a
notification service that records what it is sent, and a StatusNotifierWatcher
that records the tray items registered with it. Each record carries the
sender's process id, so a test picks out what its own shell sent.

Both answer `Received` on the interface com.qualmor.test.Recorder. There the
watcher also takes `SetHostRegistered(b)` (a panel hosting items or not),
`SetPresent(b)` (its bus name, gone while a panel restarts) and `RefuseItems(u)`
(fails that many item registrations to come, as a watcher too busy to answer
in time does); call those through the notification service's name, which
stays."""

import dbus
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

RECORDER = "com.qualmor.test.Recorder"
WATCHER = "org.kde.StatusNotifierWatcher"


def sender_pid(bus, sender):
    return int(bus.call_blocking("org.freedesktop.DBus", "/org/freedesktop/DBus",
                                 "org.freedesktop.DBus", "GetConnectionUnixProcessID",
                                 "s", (sender,)))


class Notifications(dbus.service.Object):
    def __init__(self, bus):
        super().__init__(bus, "/org/freedesktop/Notifications")
        self.bus = bus
        self.received = []

    @dbus.service.method("org.freedesktop.Notifications", in_signature="susssasa{sv}i",
                         out_signature="u", sender_keyword="sender")
    def Notify(self, app_name, replaces_id, icon, summary, body, actions, hints, timeout,
               sender=None):
        self.received.append((sender_pid(self.bus, sender), app_name, summary, body))
        return dbus.UInt32(len(self.received))

    @dbus.service.method("org.freedesktop.Notifications", out_signature="as")
    def GetCapabilities(self):
        return ["body"]

    @dbus.service.method("org.freedesktop.Notifications", out_signature="ssss")
    def GetServerInformation(self):
        return ("recorder", "qualmor-tests", "1", "1.2")

    @dbus.service.method("org.freedesktop.Notifications", in_signature="u")
    def CloseNotification(self, notification_id):
        pass

    @dbus.service.method(RECORDER, out_signature="a(usss)")
    def Received(self):
        return self.received


class Watcher(dbus.service.Object):
    def __init__(self, bus):
        super().__init__(bus, "/StatusNotifierWatcher")
        self.bus = bus
        self.items = []  # (pid, bus name, object path)
        self.host_registered = True
        self.refusals = 0

    @dbus.service.method(WATCHER, in_signature="s", sender_keyword="sender")
    def RegisterStatusNotifierItem(self, service, sender=None):
        if self.refusals:
            self.refusals -= 1
            raise dbus.DBusException("the watcher did not answer in time",
                                     name="org.freedesktop.DBus.Error.NoReply")
        # Items name either their object path (AppIndicator) or their bus name.
        name, path = (sender, service) if service.startswith("/") else (service,
                                                                        "/StatusNotifierItem")
        self.items.append((sender_pid(self.bus, sender), name, path))
        self.StatusNotifierItemRegistered(name + path)

    @dbus.service.method(WATCHER, in_signature="s")
    def RegisterStatusNotifierHost(self, service):
        pass

    @dbus.service.signal(WATCHER, signature="s")
    def StatusNotifierItemRegistered(self, service):
        pass

    @dbus.service.signal(WATCHER)
    def StatusNotifierHostRegistered(self):
        pass

    @dbus.service.signal(WATCHER)
    def StatusNotifierHostUnregistered(self):
        pass

    @dbus.service.method(dbus.PROPERTIES_IFACE, in_signature="ss", out_signature="v")
    def Get(self, interface, name):
        return self.GetAll(interface)[name]

    @dbus.service.method(dbus.PROPERTIES_IFACE, in_signature="s", out_signature="a{sv}")
    def GetAll(self, interface):
        return {"ProtocolVersion": dbus.Int32(0),
                "IsStatusNotifierHostRegistered": dbus.Boolean(self.host_registered),
                "RegisteredStatusNotifierItems": dbus.Array(
                    [name + path for _, name, path in self.items], signature="s")}

    @dbus.service.method(RECORDER, out_signature="a(uso)")
    def Received(self):
        return self.items

    @dbus.service.method(RECORDER, in_signature="b")
    def SetHostRegistered(self, registered):
        self.host_registered = bool(registered)
        if registered:
            self.StatusNotifierHostRegistered()
        else:
            self.StatusNotifierHostUnregistered()

    @dbus.service.method(RECORDER, in_signature="u")
    def RefuseItems(self, count):
        self.refusals = int(count)

    @dbus.service.method(RECORDER, in_signature="b")
    def SetPresent(self, present):
        if present:
            self.bus.request_name(WATCHER)
        else:
            self.bus.release_name(WATCHER)


def main():
    DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    services = [Notifications(bus), Watcher(bus)]
    names = [dbus.service.BusName(n, bus) for n in ("org.freedesktop.Notifications", WATCHER)]
    GLib.MainLoop().run()
    del services, names


if __name__ == "__main__":
    main()
