// Result codes of the driver core: every core operation returns one of these integers.
// The values are fixed by the stored files, peers and callers that read them; use the names.
#pragma once

enum qf_result : int {
    QF_OK = 0,                  // success
    QF_NOT_FOUND = 1,           // a soft failure: not found, nothing to do
    QF_ABORTED = -1,            // aborted from the user interface
    QF_TIMEOUT = -2,            // a wait, device read or device write ran into its time limit
    QF_NO_DATA = -2,            // a printer's reply missing, empty or without the data asked for
    QF_OPEN_FAILED = -3,        // an output could not be opened
    QF_NO_MEMORY = -4,          // an allocation failed
    QF_NOT_OPENED = -5,         // file not found or not opened
    QF_EXISTS = -6,             // the directory exists already
    QF_NO_SEQUENCE = -8,        // no such sequence or command (exit, abort, control command)
    QF_WRITE_FAILED = -9,       // a write, flush or close failed
    QF_READ_FAILED = -10,       // a read failed or the data ended early
    QF_DEVICE_MISMATCH = -11,   // a queue's device differs from the one asked for after an install
    QF_NO_SERVER = -12,         // no connection to the print server
    QF_NOT_ICC_PROFILE = -13,   // a file that is not an ICC profile (or no profile data file)
    QF_WRONG_DRIVER = -14,      // a profile made for another printer driver
    QF_PLAIN_ICC_PROFILE = -16, // an ICC profile without the driver's private tag
    QF_INCOMPLETE_PROFILE = -17, // profile data of the profiling program lacking required keys
    QF_PORT_NOT_CONNECTED = -18, // the printer's device does not open (administrator mode)
    QF_PORT_NO_ACCESS = -19,    // the printer's device does not open for this user
    QF_NO_LOCAL_PORT = -20,     // a command for the printer's device on a port that has none
    QF_NO_MORE_PAGES = -21,     // no more pages (success at the end of a job)
    QF_NOT_AUTHORISED = -22,    // authorisation refused
    QF_WAIT_FAILED = -25,       // waiting on a pipe failed
    QF_PROFILE_NOT_MATCHED = -26, // no user paper has the profile's order number
    QF_PROFILE_NOT_UNIQUE = -27, // several user papers have the profile's order number
    QF_INTERNAL_PROFILE = -29,  // profile data that is an internal profile
    QF_NO_CONFIG = -33,         // the preferences hold no printer configuration
    QF_CANCELLED = -101,        // a running command cancelled by the user
    QF_FAILED = -999            // general failure or unsupported value
};
