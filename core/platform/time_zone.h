#pragma once
// The C library looks the system's time zone up again (a stat of /etc/localtime) at every
// local-time conversion while TZ is unset; a worksheet export converts hundreds of thousands of
// dates. Naming the zone file in TZ makes it read once. Call first thing in main, before any
// thread starts; a TZ the user set is left alone.
namespace ravik {

void readTimeZoneOnce();

} // namespace ravik
