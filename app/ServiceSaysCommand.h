// The driver's way to make the stand-in service say something while the
// application runs (a bulletin, a push, a log command): the script command
// `service-says OPTION VALUE` hands the request to the service's control
// folder, which its ports file names ("control"), and waits for the
// service's answer, the application running meanwhile, for up to 10 s of
// the application's time; an answer "pending" is asked again, an answer
// "error" fails the script.
#pragma once

#include <filesystem>
#include <functional>
#include <string>

namespace murrex::app {

void setServiceControlFolder(std::filesystem::path folder);
// `say` prints the service's answer.
void addServiceSaysScriptCommand(std::function<void(const std::string&)> say);

}
