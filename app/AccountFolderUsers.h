// What follows the account in use: every store and list of the run that
// holds one account's data, closed and opened again when another account
// signs in on this device (Classes/storage/AccountFolder.h).
#pragma once

namespace murrex::app {

// Moves what an older build kept straight in the data root into the stored
// account's folder (once), makes that folder the one in use, and registers
// the stores and lists that follow the account. Called at start-up, after
// the settings record is loaded and before anything opens a store.
void useStoredAccountFolder();

}
