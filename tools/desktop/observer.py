"""Watches a world's session bus from outside, for tests that judge a real
desktop: every notification sent to the desktop's own notification server
(what was asked, by which process, and the id the server answered), and
reports that scripts inside the compositor (KWin's) deliver by D-Bus.

Appends one JSON object a line to the file named by its only argument:
  {"notify": [pid, app_name, summary, body], "serial": N, "sender": NAME}
  {"answer": ID, "serial": N, "sender": NAME}   the server's reply to a Notify
  {"report": TEXT}                              what a script delivered
Owns com.qualmor.test.Observer (method Report(s)) once it watches."""

import json
import os
import sys

import dbus
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

OBSERVER = "com.qualmor.test.Observer"
NOTIFY_RULE = "type='method_call',interface='org.freedesktop.Notifications',member='Notify'"


class Observer(dbus.service.Object):
    def __init__(self, bus, out):
        super().__init__(bus, "/")
        self.out = out

    @dbus.service.method(OBSERVER, in_signature="s")
    def Report(self, text):
        self.out.write(json.dumps({"report": str(text)}) + "\n")
        self.out.flush()


def main():
    out = open(sys.argv[1], "a", encoding="utf-8")
    DBusGMainLoop(set_as_default=True)
    bus_address = os.environ["DBUS_SESSION_BUS_ADDRESS"]
    plain = dbus.bus.BusConnection(bus_address)
    monitor = dbus.bus.BusConnection(bus_address)
    asked = {}  # (sender, serial) of each Notify, so the answer is matched to it

    def pid_of(sender):
        try:
            return int(plain.call_blocking("org.freedesktop.DBus", "/org/freedesktop/DBus",
                                              "org.freedesktop.DBus", "GetConnectionUnixProcessID",
                                              "s", (sender,)))
        except dbus.DBusException:
            return 0  # the sender left before we asked

    def seen(_conn, message):
        if isinstance(message, dbus.lowlevel.MethodCallMessage):
            app, _replaces, _icon, summary, body = message.get_args_list()[:5]
            key = (message.get_sender(), message.get_serial())
            asked[key] = True
            out.write(json.dumps({"notify": [pid_of(key[0]), str(app), str(summary), str(body)],
                                  "serial": key[1], "sender": key[0]}) + "\n")
        elif isinstance(message, dbus.lowlevel.MethodReturnMessage):
            key = (message.get_destination(), message.get_reply_serial())
            if asked.pop(key, False):
                answer = message.get_args_list()
                out.write(json.dumps({"answer": int(answer[0]) if answer else 0,
                                      "serial": key[1], "sender": key[0]}) + "\n")
        out.flush()
        return None

    monitor.add_message_filter(seen)
    # Replies carry no interface, so every method return is watched and only
    # those answering a Notify are kept.
    monitor.call_blocking("org.freedesktop.DBus", "/org/freedesktop/DBus",
                          "org.freedesktop.DBus.Monitoring", "BecomeMonitor", "asu",
                          ([NOTIFY_RULE, "type='method_return'"], dbus.UInt32(0)))
    service = Observer(plain, out)
    name = dbus.service.BusName(OBSERVER, plain)
    GLib.MainLoop().run()
    del service, name


if __name__ == "__main__":
    main()
