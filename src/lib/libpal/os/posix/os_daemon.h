// Turning the process into a daemon: detached from its terminal and session,
// its standard descriptors on /dev/null.
#pragma once

// Forks twice (each parent ends with status 0), starts a new session,
// ignores SIGHUP, sets the file-creation mask to 022 and puts /dev/null on
// descriptors 0, 1 and 2. 0, or -1 when a fork failed.
int os_daemonize();
