#include "app/HeadlessSession.h"

#include "platform/foundation/BackgroundDrain.h"
#include "platform/foundation/Log.h"
#include "platform/ui/Animator.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/media/SoundOutput.h"
#include "platform/media/WavFile.h"
#include "app/AccountFolderUsers.h"
#include "app/ChatWiring.h"
#include "app/RootServiceHooks.h"
#include "app/ScreenRegistrations.h"
#include "app/ServiceSaysCommand.h"
#include "app/ShellServices.h"
#include "app/StoreSalvageNotice.h"
#include "app/StoredLists.h"
#include "Classes/calls/control/AutoCallViewController.h"
#include "Classes/calls/control/CallControlScreens.h"
#include "Classes/calls/control/CallHooks.h"
#include "Classes/calls/control/CallImServices.h"
#include "Classes/calls/control/MediaScrambleSetting.h"
#include "Classes/calls/control/SoundPlay.h"
#include "Classes/calls/dial/DialController.h"
#include "Classes/calls/dial/DialScreens.h"
#include "Classes/commerce/PaymentResourceManager.h"
#include "Classes/games/trueheart/TrueHeartCallStage.h"
#include "Classes/games/trueheart/TrueHeartScreens.h"
#include "Classes/chat/input/ChatMediaHooks.h"
#include "Classes/chat/messages/ChatMessagesScreens.h"
#include "Classes/chat/messages/ConversationHooks.h"
#include "Classes/chat/messages/MurrexMessageViewController.h"
#include "Classes/chat/screens/ChatScreens.h"
#include "Classes/chat/screens/SMSDetailView.h"
#include "Classes/chat/screens/SMSScreensHooks.h"
#include "Classes/cluster/ClusterDB.h"
#include "Classes/cluster/ClusterHooks.h"
#include "Classes/cluster/ClusterList.h"
#include "Classes/cluster/ClusterMsgRecvBuffer.h"
#include "Classes/calls/control/P2PCallView.h"
#include "Classes/chat/messages/TraceLessObject.h"
#include "Classes/chat/messages/TracelessMessages.h"
#include "Classes/common/FixedText.h"
#include "Classes/common/NatRequest.h"
#include "Classes/common/ServiceConfig.h"
#include "Classes/contacts/CallNumHome.h"
#include "Classes/contacts/ContactsList.h"
#include "Classes/contacts/ContactsScreens.h"
#include "Classes/friends/FriendList.h"
#include "Classes/friends/FriendsHooks.h"
#include "Classes/friends/FriendsNotificationNames.h"
#include "Classes/friends/FriendsView.h"
#include "Classes/friends/RosterDownload.h"
#include "Classes/friends/FriendsStartup.h"
#include "Classes/games/gifts/GiftScreens.h"
#include "Classes/profile/ProfileWidgets.h"
#include "Classes/im/IMProtocol.h"
#include "Classes/discover/MSLocationManager.h"
#include "Classes/discover/RemoteImageLoader.h"
#include "Classes/im/ImDefaultServices.h"
#include "Classes/im/ImNotificationNames.h"
#include "Classes/im/ImWireConstants.h"
#include "Classes/im/TcpImLink.h"
#include "Classes/profile/NameCardView.h"
#include "Classes/profile/PhotoAlbumViewController.h"
#include "Classes/shell/Artwork.h"
#include "Classes/shell/GlobalSettings.h"
#include "Classes/root/LocalNotification.h"
#include "Classes/shell/MurrexLog.h"
#include "Classes/settings/SettingsScreens.h"
#include "Classes/settings/WebPagesScreens.h"
#include "Classes/shell/ServerConfiguration.h"
#include "Classes/webapi/AccountChange.h"
#include "Classes/shell/ScreenRegistry.h"
#include "Classes/root/MurrexAppDelegate.h"
#include "Classes/root/MurrexViewController.h"
#include "Classes/root/RootImClient.h"
#include "Classes/root/RootSignIn.h"
#include "Classes/root/TabController.h"
#include "Classes/shell/TabPanel.h"
#include "Classes/webapi/HttpInterface.h"
#include "Classes/storage/DB.h"
#include "Classes/storage/StoreFiles.h"
#include "Classes/webapi/AccountCredentials.h"
#include "Classes/webapi/NetworkHelpers.h"
#include "Classes/webapi/SigningConstants.h"
#include "Classes/webapi/ReplyRecords.h"
#include "Classes/webapi/ServiceHosts.h"
#include "Classes/webapi/ServicePageResources.h"
#include "Classes/webapi/UserAgent.h"
#include "core/core_files/MurrexCore/MediaFunctions.h"
#include "core/core_files/MurrexCore/SoundChannel.h"
#include "platform/device/Application.h"
#include "platform/device/LocalNotificationCenter.h"
#include "platform/device/PushRegistration.h"
#include "platform/net/UrlEscape.h"
#include "Classes/webapi/TextHelpers.h"
#include "platform/media/AudioSession.h"
#include "platform/device/SmsComposer.h"
#include "platform/kits/payment/PaymentKits.h"
#include "platform/kits/store/StoreKit.h"
#include "platform/net/HttpClient.h"
#include "platform/foundation/File.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserFolder.h"
#include "platform/foundation/UserHandle.h"
#include "platform/ui/HeadlessDriver.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/WebView.h"

#include <algorithm>
#include <cmath>
#include <chrono>
#include <filesystem>
#include <set>
#include <cstdio>
#include <ctime>
#include <memory>
#include <cstdlib>
#include <thread>
#include <nlohmann/json.hpp>

namespace murrex::app {

// About what a signed-in start allocates on the main thread up to its first
// screen.
constexpr size_t kStartHeap = 3584 << 10;

std::filesystem::path personCacheFolder()
{
    if (const char* caches = std::getenv("XDG_CACHE_HOME"); caches && caches[0] == '/')
        return std::filesystem::path(caches) / "murrex";
    if (const char* home = std::getenv("HOME"); home && home[0] == '/')
        return std::filesystem::path(home) / ".cache" / "murrex";
    return {};
}

// The SMS and composing screens read the address book, the number regions
// and the roster of the later subsystems through their hooks.
static void installSmsScreensHooks(RootHooks& root)
{
    SMSDetailView::installHooks(root);
    auto& hooks = smsScreensHooks();
    hooks.contactName = [](const std::string& number) {
        auto* contacts = ContactsList::shared();
        return contacts ? contacts->GetNameByPhoneNumber(number) : std::string();
    };
    hooks.attribution = [](const std::string& number) {
        auto* home = CallNumHome::shared();
        return home ? home->phoneNumberAttributionTo(number) : std::string();
    };
    hooks.contactIdByNumber = [](const std::string& number) -> std::optional<int64_t> {
        auto* contacts = ContactsList::shared();
        ContactInfo* info = contacts ? contacts->GetInfoByPhoneNumber(number) : nullptr;
        if (!info)
            return std::nullopt;
        return info->recordId;
    };
    hooks.addressBook = [] {
        std::vector<SmsContact> out;
        auto* contacts = ContactsList::shared();
        if (!contacts)
            return out;
        for (size_t i = 0; i < contacts->Count(); ++i) {
            ContactInfo* info = contacts->GetAt(static_cast<int32_t>(i));
            if (!info)
                continue;
            SmsContact c;
            c.name = fixedString(info->name);
            if (info->numbers)
                c.numbers = *info->numbers;
            out.push_back(std::move(c));
        }
        return out;
    };
    hooks.findFriendByPhoneNumber = [](const std::string& number) -> std::optional<FriendInfo> {
        auto* roster = FriendList::shared();
        FriendInfo* info = roster ? roster->FindFriendByPhoneNumber(number.c_str()) : nullptr;
        if (!info)
            return std::nullopt;
        return *info;
    };
    hooks.VOIPMakeCall = [](const std::string& number) {
        if (auto* root = MurrexViewController::shared())
            root->VOIPMakeCall(number, false);
    };
    hooks.playSendMessageSound = [] { calls::SoundPlay::sharedInstance().playSound_sendMessagedOK(); };
    hooks.friends = [] {
        std::vector<FriendInfo> out;
        if (auto* roster = FriendList::shared()) {
            for (FriendInfo* info : roster->snapshot()) {
                if (info)
                    out.push_back(*info);
            }
        }
        return out;
    };
}

using namespace std::chrono_literals;

// The receive sound: the theme's message sound and the vibration, as the
// settings say.
static void playReceiveSound() { calls::SoundPlay::sharedInstance().playSound_receiveMessagedOK(); }

bool applyServicePortsFile(const std::filesystem::path& file, std::string& error)
{
    auto text = platform::readFile(file);
    if (!text) {
        error = "cannot read " + file.string();
        return false;
    }
    auto json = nlohmann::json::parse(*text, nullptr, false);
    if (json.is_discarded() || !json.is_object() || !json.contains("http") || !json["http"].is_number_integer()) {
        error = file.string() + " is not a service ports file";
        return false;
    }
    std::string host = json.value("host", std::string("127.0.0.1"));
    if (host.find(':') != std::string::npos)
        host = "[" + host + "]";
    const std::string web = "http://" + host + ":" + std::to_string(json["http"].get<int>());
    int distributor = json.value("distributor", json["http"].get<int>());
    setServiceConfigValue(im::kDistributorBaseKey, "http://" + host + ":" + std::to_string(distributor) + "/");
    for (const char* key : { "host.application", "host.secondApplication", "host.directory", "host.addressed", "host.registration",
             "host.callback", "host.web", "host.records", "host.mobile", "host.image", "host.map" })
        setServiceConfigValue(key, web);
    setServiceConfigValue("host.exchange", web + "/exchange");
    // Payments and the store speak only HTTPS, trusting the service's own
    // test authority (never by turning verification off).
    if (json.contains("https") && json["https"].is_number_integer()) {
        const std::string secure = "https://" + host + ":" + std::to_string(json["https"].get<int>());
        setServiceConfigValue("host.pay", secure);
        setServiceConfigValue("host.store", secure);
        setServiceConfigValue("host.paykit", secure);
    }
    if (json.contains("ca_file") && json["ca_file"].is_string())
        setServiceConfigValue("tls.ca_file", json["ca_file"].get<std::string>());
    // The texts this phone sends reach that service through its inbox.
    if (json.contains("sms_inbox") && json["sms_inbox"].is_string())
        platform::SmsComposer::shared().setCarrier(json["sms_inbox"].get<std::string>());
    // Pushes reach this phone through that service's outbox.
    if (json.contains("push_outbox") && json["push_outbox"].is_string())
        platform::PushRegistration::shared().setCarrier(json["push_outbox"].get<std::string>());
    // A driver script asks that service to say something through this one.
    if (json.contains("control") && json["control"].is_string())
        setServiceControlFolder(json["control"].get<std::string>());
    return true;
}

struct HeadlessSession::Impl {
    HeadlessOptions options;
    ScreenRegistry registry;
    RootHooks hooks;
    // The distributor's configuration as the screens ask for it (the
    // show-me switch is stored when it arrives).
    ServerConfiguration serverConfiguration;
    std::unique_ptr<MurrexAppDelegate> delegate;
    platform::ObserverScope observers;
    bool signedIn { false };
    std::string signInHint;
    // Opens the fonts and loads the SVG library while the stores open.
    std::thread firstScreenPreparation;
    std::set<std::filesystem::path> soundFilesSeen;

    // The WAV files in the sound sink folder.
    static std::set<std::filesystem::path> sinkSoundFiles()
    {
        std::set<std::filesystem::path> files;
        std::error_code error;
        const auto folder = platform::SoundOutput::shared().sinkFolder();
        if (folder.empty())
            return files;
        for (const auto& entry : std::filesystem::directory_iterator(folder, error))
            if (entry.path().extension() == ".wav")
                files.insert(entry.path());
        return files;
    }

    static std::string unquoted(const std::string& word)
    {
        return word.size() >= 2 && word.front() == '"' && word.back() == '"' ? word.substr(1, word.size() - 2) : word;
    }

    // A push's message as the phone shows it.
    static std::string pushMessage(const platform::PlistValue& payload)
    {
        return xmlUnescape(platform::unescapeQueryValue(platform::PushRegistration::alertOf(payload), false));
    }

    // The newest shown push whose message holds text.
    static std::optional<size_t> shownPush(const std::string& text)
    {
        auto shown = platform::PushRegistration::shared().shownPushes();
        for (size_t i = shown.size(); i-- > 0;)
            if (pushMessage(shown[i]).find(text) != std::string::npos)
                return i;
        return std::nullopt;
    }

    void say(const std::string& line)
    {
        std::fprintf(stdout, "%s\n", line.c_str());
        std::fflush(stdout);
    }

    void observeEvents()
    {
        observers.observe("LoginSuccess", [this](const platform::Notification&) {
            bool first = !signedIn;
            signedIn = true;
            say("signed in as " + fixedString(g_settings.account));
            if (first && !signInHint.empty())
                say(signInHint);
        });
        // The other client of a two-client script meets this one once it
        // is online with its friends listed (a call or a message reaches it
        // at once, its chats open), not after a guessed time. A new-friend
        // notice that comes before the roster tells the lists too: the
        // mark waits for the roster's download.
        observers.observe(FriendsNotificationNames::RosterLoaded, [this](const platform::Notification&) {
            IMProtocol* im = IMProtocol::shared();
            if (signedIn && im && im->IsRosterComplete())
                platform::ui::leaveScriptMark("ready-" + fixedString(g_settings.account));
        });
        observers.observe("LoginFailed", [this](const platform::Notification& n) { say("sign-in failed: " + n.text()); });
        observers.observe("Kickoff01", [this](const platform::Notification&) { say("signed in elsewhere"); });
        observers.observe("dkkx7", [this](const platform::Notification&) { say("connection lost"); });
        observers.observe("nfClientMsgfrommain23", [this](const platform::Notification& n) {
            if (auto* m = n.objectAs<TalkMsg>())
                say("message from " + fixedString(m->from) + " stored (" + std::to_string(fixedText(m->body).size()) + " bytes)");
        });
        observers.observe("nfBulletin", [this](const platform::Notification&) { say("bulletin received"); });
    }

    // A write the disk refused: the messages it concerned stay with the
    // service (they are not acknowledged) and come again; the user is told
    // once per run, on the main thread, whichever thread failed.
    void reportStoreFailures()
    {
        setStoreWriteFailureObserver([reported = std::weak_ptr<bool>(storeFailureReported)](const std::string& problem) {
            platform::runOnMain([reported, problem] {
                auto once = reported.lock();
                if (!once || *once)
                    return;
                *once = true;
                std::fprintf(stdout, "cannot store messages (%s); they stay with the service and come again when they can be stored\n",
                    problem.c_str());
                std::fflush(stdout);
                if (auto* root = MurrexViewController::shared())
                    root->ShowMessage("消息无法保存到手机，请清理存储空间。消息会暂存在服务器，稍后重新收取。");
            });
        });
    }
    // A store found damaged at its open was set aside and started afresh
    // with what could still be read of it: the user is told what was kept,
    // on the main thread, once the screens are up.
    void reportStoreSalvage()
    {
        setStoreSalvageObserver([](const storefiles::StoreSalvage& salvage) {
            std::string notice = storeSalvageNotice(salvage);
            platform::runOnMain([notice] {
                std::fprintf(stdout, "%s\n", notice.c_str());
                std::fflush(stdout);
                if (auto* root = MurrexViewController::shared())
                    root->ShowMessage(notice);
            });
        });
    }
    // Main thread only; gone with the session.
    std::shared_ptr<bool> storeFailureReported { std::make_shared<bool>(false) };

    // `show "ShowName" ARGS...`, `hide "HideName"` and `opened "TEXT"` (an
    // address holding TEXT was opened outside the application) for driver
    // scripts.
    void addScriptCommands()
    {
        addServiceSaysScriptCommand([this](const std::string& line) { say(line); });
        // `say-processor-time TEXT`: TEXT and the processor time the whole
        // process has taken so far (every thread's, the ended ones' too), at
        // this very line of the script: what a start cost up to its first
        // screen, which a benchmark reading the process from outside would
        // read late and without the threads that ended.
        platform::ui::addScriptCommand("say-processor-time", [](const std::vector<std::string>& words) -> std::string {
            if (words.size() != 1)
                return "say-processor-time needs one text";
            timespec used {};
            clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &used);
            std::printf("%s %.3f ms\n", words[0].c_str(), double(used.tv_sec) * 1e3 + double(used.tv_nsec) / 1e6);
            std::fflush(stdout);
            return {};
        });
        platform::ui::addScriptCommand("show", [this](const std::vector<std::string>& words) -> std::string {
            auto* root = MurrexViewController::shared();
            if (words.empty())
                return "show needs a Show operation name";
            if (!root)
                return "the application has not started";
            std::vector<std::string> rest(words.begin() + 1, words.end());
            ScreenArgs args = ScreenArgs::fromWords(rest);
            if (const ScreenMaker* maker = registry.find(words[0]); maker && maker->fromScript) {
                auto converted = maker->fromScript(root->screenContext(), rest);
                if (!converted)
                    return "show " + words[0] + ": the arguments name nothing";
                args = *converted;
            }
            if (!registry.contains(words[0]))
                return "no screen is registered for " + words[0];
            if (!root->show(words[0], args))
                return words[0] + " did not show its screen";
            say("screen " + words[0]);
            return {};
        });
        // `hold-root`: a fault planted for the check of the run's end. The
        // root screen is kept for the program's life, as a static that
        // held a screen would keep it (never let go, so that its screens
        // are not destroyed after the store): the run's end fails, logs
        // it and the program exits with its own status.
        platform::ui::addScriptCommand("hold-root", [](const std::vector<std::string>& words) -> std::string {
            const MurrexAppDelegate* delegate = MurrexAppDelegate::shared();
            if (!words.empty())
                return "hold-root takes nothing";
            if (!delegate || !delegate->root())
                return "the application has not started";
            static auto* held = new std::vector<decltype(delegate->root()->ref())>;
            held->push_back(delegate->root()->ref());
            return {};
        });
        platform::ui::addScriptCommand("hide", [](const std::vector<std::string>& words) -> std::string {
            auto* root = MurrexViewController::shared();
            if (words.empty() || !root)
                return "hide needs a Hide operation name";
            root->hide(words[0]);
            return {};
        });
        // The phone's volume keys: "volume 0.8" sets the hardware output
        // volume (0 to 1).
        platform::ui::addScriptCommand("volume", [](const std::vector<std::string>& words) -> std::string {
            char* end = nullptr;
            float level = words.size() == 1 ? std::strtof(words[0].c_str(), &end) : -1.0f;
            if (words.size() != 1 || end == words[0].c_str() || *end != 0 || !(level >= 0.0f && level <= 1.0f))
                return "volume needs a level from 0 to 1";
            platform::AudioSession::shared().setOutputVolume(level);
            return {};
        });
        // "ringing yes|no": whether a call's ring (or its vibration) plays.
        // "no" also fails for an incoming call's ring that was asked for and
        // waits for its ringer check (which starts it a second later), so
        // that it holds as soon as the call rang.
        platform::ui::addScriptCommand("ringing", [](const std::vector<std::string>& words) -> std::string {
            if (words.size() != 1 || (words[0] != "yes" && words[0] != "no"))
                return "ringing needs yes or no";
            const auto& sounds = calls::SoundPlay::sharedInstance();
            bool playing = sounds.isPlaying();
            if (words[0] == "no" && !playing && sounds.callToneKind() == 1)
                return "an incoming call's ring was asked for (it starts after the ringer check)";
            if (playing != (words[0] == "yes"))
                return playing ? "a call sound still plays" : "no call sound plays";
            return {};
        });
        // "badge TAB COUNT": the tab's count badge reaches COUNT within the
        // application's next 10 s (0: no badge).
        platform::ui::addScriptCommand("badge", [](const std::vector<std::string>& words) -> std::string {
            int tab = -1, count = -1;
            if (words.size() == 2) {
                tab = std::atoi(words[0].c_str());
                count = std::atoi(words[1].c_str());
            }
            if (tab < 0 || tab >= TabController::kTabCount || count < 0)
                return "badge needs a tab (0-4) and a count";
            auto shown = [tab] {
                TabController* tabs = TabController::shared();
                TabPanel* panel = tabs ? tabs->tabPanel() : nullptr;
                return panel && size_t(tab) < panel->tabs().size() ? panel->tabs()[size_t(tab)].tipcount : -1;
            };
            platform::ui::awaitInScript(10, [&] { return shown() == count; });
            if (shown() != count)
                return "tab " + words[0] + " counts " + std::to_string(shown()) + ", not " + words[1];
            return {};
        });
        // What the speaker played: "sounds clear" forgets it; "sounds NAME
        // MIN MAX [at VOLUME]" checks the seconds of the sound files named
        // NAME (the sound theme's name, "phone-incoming-call") played since,
        // and with a volume that each of them played at it and was heard;
        // "sounds files MIN MAX" the seconds of sound the sink folder
        // ($MURREX_SOUND_DIR) received since; each says what it found.
        platform::ui::addScriptCommand("sounds", [this](const std::vector<std::string>& words) -> std::string {
            auto& output = platform::SoundOutput::shared();
            if (words.size() == 1 && words[0] == "clear") {
                output.clearRecord();
                soundFilesSeen = sinkSoundFiles();
                return {};
            }
            char* end = nullptr;
            const bool withVolume = words.size() == 5 && words[3] == "at" && words[0] != "files";
            const double low = words.size() == 3 || withVolume ? std::strtod(words[1].c_str(), &end) : -1;
            const double high = words.size() == 3 || withVolume ? std::strtod(words[2].c_str(), &end) : -1;
            const double volume = withVolume ? std::strtod(words[4].c_str(), &end) : -1;
            if ((words.size() != 3 && !withVolume) || !(low >= 0) || !(high >= low) || (withVolume && !(volume >= 0 && volume <= 1)))
                return "sounds needs clear, or a name or files and the seconds from and to (a name also at a volume)";
            std::string name = words[0];
            if (name.size() >= 2 && name.front() == '"' && name.back() == '"')
                name = name.substr(1, name.size() - 2);
            int count = 0;
            double seconds = 0;
            std::string unheard;
            if (name == "files") {
                for (const auto& file : sinkSoundFiles()) {
                    if (soundFilesSeen.count(file))
                        continue;
                    auto audio = platform::readWavFile(file);
                    if (!audio || audio->sampleRate <= 0 || audio->channels <= 0)
                        continue;
                    ++count;
                    seconds += double(audio->samples.size()) / audio->channels / audio->sampleRate;
                }
            } else {
                for (const auto& played : output.recent()) {
                    if (std::filesystem::path(played.file).stem() != name)
                        continue;
                    ++count;
                    seconds += double(played.framesPlayed) / platform::SoundOutput::kSampleRate;
                    char heard[96];
                    std::snprintf(heard, sizeof heard, " at %.2f (loudest %d)", played.volume, played.peak);
                    if (withVolume && unheard.empty() && (std::abs(played.volume - volume) > 0.005 || (volume > 0 && played.peak <= 0)))
                        unheard = heard;
                }
            }
            char found[128];
            std::snprintf(found, sizeof found, "%d sound%s of %.1f s", count, count == 1 ? "" : "s", seconds);
            say("sounds " + name + ": " + found + (withVolume ? " at " + words[4] : std::string()));
            if (seconds < low || seconds > high)
                return name + ": " + found + ", not " + words[1] + " to " + words[2] + " s";
            if (!unheard.empty())
                return name + ": played" + unheard + ", not heard at " + words[4];
            return {};
        });
        // "await-sound NAME [SECONDS]": waits until a play of the sound
        // named NAME has ended since the record was last cleared (15 s
        // unless told), so that "sounds NAME ..." looks at a sound that
        // has played, however long the application took to start it.
        platform::ui::addScriptCommand("await-sound", [](const std::vector<std::string>& words) -> std::string {
            int seconds = words.size() == 2 ? std::atoi(words[1].c_str()) : 15;
            if (words.empty() || words.size() > 2 || unquoted(words[0]).empty() || seconds <= 0)
                return "await-sound needs a sound's name and may take the seconds";
            const std::string name = unquoted(words[0]);
            auto ended = [&name] {
                const auto record = platform::SoundOutput::shared().recent();
                return std::any_of(record.begin(), record.end(), [&](const auto& played) { return std::filesystem::path(played.file).stem() == name; });
            };
            if (!platform::ui::awaitInScript(seconds, ended))
                return "no play of " + name + " ended within " + std::to_string(seconds) + " s";
            return {};
        });
        // "await-heard NAME SECONDS [WITHIN]": waits until the plays of the
        // sound named NAME, ended since the record was last cleared or
        // playing now, have sounded SECONDS at the speaker's pace in all
        // (within 15 s unless told), so that a step taken while a sound is
        // heard comes once it is, not after a guessed time.
        platform::ui::addScriptCommand("await-heard", [](const std::vector<std::string>& words) -> std::string {
            char* end = nullptr;
            const double wanted = words.size() >= 2 ? std::strtod(words[1].c_str(), &end) : -1;
            const int within = words.size() == 3 ? std::atoi(words[2].c_str()) : 15;
            if (words.size() < 2 || words.size() > 3 || unquoted(words[0]).empty() || !(wanted > 0) || within <= 0)
                return "await-heard needs a sound's name and its seconds, and may take the seconds to wait";
            const std::string name = unquoted(words[0]);
            auto heard = [&name] {
                auto& output = platform::SoundOutput::shared();
                auto plays = output.recent();
                for (auto& now : output.playing())
                    plays.push_back(now);
                double seconds = 0;
                for (const auto& played : plays)
                    if (std::filesystem::path(played.file).stem() == name)
                        seconds += double(played.framesPlayed) / platform::SoundOutput::kSampleRate;
                return seconds;
            };
            if (!platform::ui::awaitInScript(within, [&] { return heard() >= wanted; })) {
                char found[64];
                std::snprintf(found, sizeof found, "%.1f", heard());
                return name + " sounded " + found + " s, not " + words[1] + ", within " + std::to_string(within) + " s";
            }
            return {};
        });
        // "await-pictures [SECONDS]": waits until no picture fetched by
        // address (gifts, discovery rows) is on its way any more, arrived or
        // failed (10 s unless told), so that a screenshot shows the pictures
        // a person sees once they came.
        platform::ui::addScriptCommand("await-pictures", [](const std::vector<std::string>& words) -> std::string {
            int seconds = words.size() == 1 ? std::atoi(words[0].c_str()) : 10;
            if (words.size() > 1 || seconds <= 0)
                return "await-pictures may take the seconds";
            auto& loader = RemoteImageLoader::shared();
            if (!platform::ui::awaitInScript(seconds, [&] { return !loader.isLoadingAny(); }))
                return "pictures still on their way after " + std::to_string(seconds) + " s";
            return {};
        });
        // "await-card [SECONDS]": waits until the requests the name card
        // and its album sent as they opened (the card's details, gifts,
        // album row and their pictures; the album's list) have ended (10 s
        // unless told): each builds its table or grid again, which takes the
        // keyboard from a row being typed in and a tap from a cell.
        platform::ui::addScriptCommand("await-card", [](const std::vector<std::string>& words) -> std::string {
            int seconds = words.size() == 1 ? std::atoi(words[0].c_str()) : 10;
            if (words.size() > 1 || seconds <= 0)
                return "await-card may take the seconds";
            if (!platform::ui::awaitInScript(seconds, [] { return NameCardView::pending() == 0 && PhotoAlbumViewController::listsOnTheirWay() == 0; }))
                return "the name card's requests still on their way after " + std::to_string(seconds) + " s";
            return {};
        });
        // "await-changes [SECONDS]": waits until no change the user asked
        // of the service (a deletion, a block, a remark, a purchase...) is
        // on its way any more, its answer kept, and the log of the account
        // signed in holds none waiting for its answer (an account's files
        // come into use at its sign-in, which sends its log again), 30 s
        // unless told, so that the phone's lists and the service's word are
        // checked after it.
        platform::ui::addScriptCommand("await-changes", [](const std::vector<std::string>& words) -> std::string {
            int seconds = words.size() == 1 ? std::atoi(words[0].c_str()) : 30;
            if (words.size() > 1 || seconds <= 0)
                return "await-changes may take the seconds";
            auto waiting = [] { return platform::userFolder().empty() ? 0 : loggedChanges(platform::UserHandle::current()).size(); };
            if (!platform::ui::awaitInScript(seconds, [&] { return accountChangesUnderWay() == 0 && !platform::userFolder().empty() && waiting() == 0; }))
                return platform::userFolder().empty() ? "no account signed in after " + std::to_string(seconds) + " s"
                                                      : std::to_string(accountChangesUnderWay()) + " change(s) still on their way and "
                        + std::to_string(waiting()) + " waiting in the log after " + std::to_string(seconds) + " s";
            return {};
        });
        // "await-roster N [SECONDS]": waits until N downloads of the roster
        // have ended in this run, the lists told (30 s unless told): the
        // first after the sign-in, then each the service asks for.
        platform::ui::addScriptCommand("await-roster", [](const std::vector<std::string>& words) -> std::string {
            const int count = words.empty() ? 0 : std::atoi(words[0].c_str());
            const int seconds = words.size() == 2 ? std::atoi(words[1].c_str()) : 30;
            if (words.empty() || words.size() > 2 || count <= 0 || seconds <= 0)
                return "await-roster needs a count and may take the seconds";
            if (!platform::ui::awaitInScript(seconds, [count] { return rosterDownloadsEnded() >= count; }))
                return std::to_string(rosterDownloadsEnded()) + " roster download(s) ended, not " + words[0] + ", after " + std::to_string(seconds) + " s";
            return {};
        });
        // The user leaves the application for the phone's home screen, and
        // comes back to it by its icon.
        platform::ui::addScriptCommand("background", [](const std::vector<std::string>& words) -> std::string {
            if (!words.empty())
                return "background takes nothing";
            platform::Application::shared().enterBackground();
            return {};
        });
        platform::ui::addScriptCommand("foreground", [](const std::vector<std::string>& words) -> std::string {
            if (!words.empty())
                return "foreground takes nothing";
            platform::Application::shared().enterForeground();
            return {};
        });
        // Pushes the phone shows: "await-push TEXT [SECONDS]" waits for one
        // whose message holds TEXT (15 s unless told); "open-push TEXT" taps
        // it, which brings the application to the front with it;
        // "app-badge N": the number on the application's icon.
        platform::ui::addScriptCommand("await-push", [this](const std::vector<std::string>& words) -> std::string {
            int seconds = words.size() == 2 ? std::atoi(words[1].c_str()) : 15;
            if (words.empty() || words.size() > 2 || words[0].empty() || seconds <= 0)
                return "await-push needs a text and may take the seconds";
            platform::ui::awaitInScript(seconds, [&] { return shownPush(unquoted(words[0])).has_value(); });
            if (auto index = shownPush(unquoted(words[0]))) {
                say("push shown: " + pushMessage(platform::PushRegistration::shared().shownPushes()[*index]));
                return {};
            }
            return "no push shows \"" + unquoted(words[0]) + "\"";
        });
        platform::ui::addScriptCommand("open-push", [this](const std::vector<std::string>& words) -> std::string {
            if (words.size() != 1)
                return "open-push needs a text";
            auto index = shownPush(unquoted(words[0]));
            if (!index || !platform::PushRegistration::shared().openShownPush(*index))
                return "no push shows \"" + unquoted(words[0]) + "\"";
            return {};
        });
        // "open-push-on-call TEXT NUMBER [SECONDS]": the user taps the shown
        // push holding TEXT the moment a free call of NUMBER's comes in (30 s
        // unless told), as the call's request is taken: before the caller's
        // ringing, which needs the answer to that request, can be read.
        platform::ui::addScriptCommand("open-push-on-call", [this](const std::vector<std::string>& words) -> std::string {
            const int seconds = words.size() == 3 ? std::atoi(words[2].c_str()) : 30;
            if (words.size() < 2 || words.size() > 3 || unquoted(words[0]).empty() || seconds <= 0)
                return "open-push-on-call needs a push's text and a caller's number, and may take the seconds";
            const std::string text = unquoted(words[0]);
            const std::string caller = unquoted(words[1]);
            if (!shownPush(text))
                return "no push shows \"" + text + "\"";
            bool opened = false;
            platform::ObserverScope observer;
            observer.observe(ImNotificationNames::NatRequest, [&](const platform::Notification& n) {
                const auto* request = n.objectAs<NatRequest>();
                if (opened || !request || fixedString(request->buddyName) != caller)
                    return;
                if (auto index = shownPush(text))
                    opened = platform::PushRegistration::shared().openShownPush(*index);
            });
            platform::ui::awaitInScript(seconds, [&] { return opened; });
            if (!opened)
                return "no free call of " + caller + " came in within " + std::to_string(seconds) + " s";
            say("push opened as " + caller + " called: " + text);
            return {};
        });
        platform::ui::addScriptCommand("app-badge", [](const std::vector<std::string>& words) -> std::string {
            if (words.size() != 1 || words[0].empty() || !std::all_of(words[0].begin(), words[0].end(), ::isdigit))
                return "app-badge needs a number";
            const int shown = platform::Application::shared().badgeNumber();
            if (shown != std::atoi(words[0].c_str()))
                return "the application's badge is " + std::to_string(shown) + ", not " + words[0];
            return {};
        });
        // Another application opens a URL in this one: "open-url URL".
        platform::ui::addScriptCommand("open-url", [](const std::vector<std::string>& words) -> std::string {
            if (words.size() != 1)
                return "open-url needs an address";
            platform::Application::shared().openURL({ words[0], "" });
            return {};
        });
        platform::ui::addScriptCommand("opened", [](const std::vector<std::string>& words) -> std::string {
            if (words.size() != 1)
                return "opened needs a text";
            auto opened = platform::Application::shared().openedExternalURLs();
            for (const auto& url : opened)
                if (url.find(words[0]) != std::string::npos)
                    return {};
            return "no address holding \"" + words[0] + "\" was opened" + (opened.empty() ? std::string() : "; the last: " + opened.back());
        });
    }
};

static void endDeviceWork()
{
    // A call's tone or its vibration every two seconds, and a sound of a
    // screen's: their ends come back to the call sounds on the main loop.
    auto& sounds = calls::SoundPlay::sharedInstance();
    sounds.p2p_stopWavSound();
    sounds.stopBackgroundSound();
    platform::SoundOutput::shared().endRun();
    platform::PushRegistration::shared().endRun();
    platform::LocalNotificationCenter::shared().endRun();
}

HeadlessSession::HeadlessSession(HeadlessOptions options)
    : m_impl(std::make_unique<Impl>())
{
    m_impl->options = std::move(options);
}

HeadlessSession::~HeadlessSession()
{
    setStoreWriteFailureObserver({});
    setStoreSalvageObserver({});
    // The contacts workers write to the store the delegate closes.
    finishContactsWork();
    // The call on the call screen ends while what it uses still stands: the
    // relay's worker asks the IM client for its servers every 50 ms until
    // it has them, and the record goes to the store. The screen's entries
    // let go of it, so it goes with the root at the latest.
    calls::AutoCallViewController::endRun();
    // A call screen that outlives the run no longer reaches the store, the
    // IM client or the root.
    forgetCallScreenEnvironment();
    // The traceless countdowns tick every second on timers of the shared
    // container and end in the store: they stop here (their ends are kept
    // in the account's folder and resume at the next sign-in), before the
    // store goes and the end's last turns of the loop could fire them.
    TracelessMessages::shared().reset();
    TraceLessObjectContainer::shareInstance().clear();
    // A free call still ringing or going: its timers (the ringer check
    // every second) ask the IM client, which goes with the delegate below,
    // and would fire in the program's last turns of the loop.
    if (calls::P2PCallView* call = calls::P2PCallView::running())
        call->Close();
    // A call still going when the run ends (a script that ends during the
    // call's end): its media threads end here, before the program's
    // statics (the codecs, the picture thread) are destroyed under them.
    core::RunningAudioChannel* running = nullptr;
    core::withRunningSoundChannel([&](core::RunningAudioChannel* channel) { running = channel; });
    if (running)
        running->stop();
    if (const auto video = core::mediaVideoHooks(); video->stopVideoChannel)
        video->stopVideoChannel();
    // The device's services outlive the run as statics, and what they hold
    // calls back into it: the sounds still playing end (their handlers go
    // to the call and chat screens) and the mixer's thread is joined, which
    // would otherwise mix on while the program's statics are destroyed; the
    // push carrier's timer and the local notifications' timers (a delivery
    // goes to the root's observers) stop before the delegate goes.
    endDeviceWork();
    if (m_impl) {
        m_impl->delegate.reset();
        if (m_impl->firstScreenPreparation.joinable())
            m_impl->firstScreenPreparation.join();
    }
    // The group store closes with the main one (which the delegate took
    // with it): a clean close leaves the next start's open its cheap check.
    // The group list and the group messages' buffer point at it: they go
    // first, and the next run makes them anew on its own group store.
    ClusterMsgRecvBuffer::resetShared();
    ClusterList::resetShared();
    ClusterDB::resetShared();
    // The run's last settings reach the disk before the data root is let go.
    flushGlobalSettings();
}

// Animations and progress overlays the run left going (a screen being
// presented when a signal came) end as if their time had come: their
// completions hold the screens they move and the presenters around them,
// and the animator would keep those, the root among them, past the run.
static void endScreenMotion()
{
    platform::ui::ProgressHUD::hideAllNow();
    platform::ui::Animator::finishAll();
}

RunEnd endRun(std::unique_ptr<HeadlessSession> session, std::chrono::milliseconds limit)
{
    // An answer that comes while the app closes keeps what it changes, but
    // leaves its change in the account's log: the next sign-in sends it
    // again, and the service takes one it holds already as done.
    setChangeLogClosing(true);
    endScreenMotion();
    RunEnd end;
    end.workEnded = platform::finishBackgroundWork(limit);
    endScreenMotion();
    // The root holds every screen of the run, and they hold the store, the
    // IM client and the router by pointer: none of them may outlive the
    // session, whatever static (an entry's hold on a screen, an animation)
    // would keep them.
    std::weak_ptr<platform::ui::ViewController> root;
    if (const MurrexAppDelegate* delegate = session ? MurrexAppDelegate::shared() : nullptr; delegate && delegate->root())
        root = delegate->root()->ref();
    session.reset();
    // What the session's end started (a screen's last animation, a sound
    // its screens played as they went).
    endScreenMotion();
    endDeviceWork();
    end.workEnded = platform::finishBackgroundWork(limit) && end.workEnded;
    if (!root.expired()) {
        platform::logError("app", "the root screen outlived the run: something kept for the program holds it, and its screens still point at the store and the IM client");
        end.rootReleased = false;
    }
    return end;
}

bool HeadlessSession::signedIn() const
{
    return m_impl->signedIn;
}

void HeadlessSession::setSignInHint(std::string text)
{
    m_impl->signInHint = std::move(text);
}

const RootHooks& HeadlessSession::rootHooks() const
{
    return m_impl->hooks;
}

const ScreenRegistry& HeadlessSession::registry() const
{
    return m_impl->registry;
}

bool HeadlessSession::start()
{
    Impl& d = *m_impl;
    setChangeLogClosing(false);
    // The first screen's fonts are made ready beside the start's own work
    // (settings, stores, screens), not after it; its icons are read back as
    // drawn by an earlier run, so that librsvg is loaded only for an icon
    // not drawn before, and so are its pictures with text (the keypad's
    // keys), so that no font is set up for them.
    if (const auto caches = personCacheFolder(); !caches.empty()) {
        platform::ui::Image::setSVGCacheDirectory(caches / "icons");
        ArtworkTable::shared().setKeptDrawingsFolder(caches / "drawings");
    }
    if (!d.firstScreenPreparation.joinable())
        d.firstScreenPreparation = platform::ui::Renderer::prepareFirstScreen(kStartHeap);
    loadServiceConfigFromDataRoot();
    calls::applyMediaScrambleKey();
    if (!d.options.serviceFile.empty()) {
        std::string error;
        if (!applyServicePortsFile(d.options.serviceFile, error)) {
            std::fprintf(stderr, "murrex: %s\n", error.c_str());
            return false;
        }
    }
    // The certificate authorities that HTTPS trusts besides the system's,
    // and the store the store purchases talk to.
    platform::HttpClient::setExtraCaFile(serviceConfigString("tls.ca_file", ""));
    // A redirection stays on its request's host or goes to the service's.
    platform::HttpClient::setRedirectRule(redirectStaysWithService);
    // What a page names for itself comes only from the service's hosts and
    // under the media cap, as chat media do.
    platform::ui::WebView::setResourceFetcher(fetchServicePageResource);
    // A page's redirection stays on the host the page was opened on or
    // leads to the service's hosts, as every other request's: a page never
    // picks another host for the application to fetch from, and a page the
    // service sends never leaves the service's hosts.
    platform::ui::WebView::setRedirectRule(redirectStaysWithService);
    // A page that cannot be had says so in its place, in the words every
    // other failed request of the application uses.
    platform::ui::WebView::setLoadFailureText(kNetworkFailedText);
    platform::store::StoreKit::configure({ serviceConfigString("host.store", "https://store.murrex.com"), {} });
    platform::payment::PaymentKits::configure(serviceConfigString("host.paykit", "https://paykit.murrex.com"));
    loadGlobalSettings();
    setCredentialsSource([] {
        std::lock_guard lock(globalSettingsMutex());
        return AccountCredentials { fixedString(g_settings.account), fixedString(g_settings.password) };
    });
    MurrexLog::setHeaderSources([] { return userAgentString(); }, [] { return isWifiActive(); });
    if (!d.options.account.empty()) {
        const char* password = std::getenv("MURREX_PASSWORD");
        if (!password || !*password) {
            std::fprintf(stderr, "murrex: --account needs the password in MURREX_PASSWORD\n");
            return false;
        }
        // For this run; the record is written by its next save (the
        // sign-in's at the latest), not on the way to the first screen.
        std::lock_guard lock(globalSettingsMutex());
        setFixedText(g_settings.account, d.options.account);
        setFixedText(g_settings.password, password);
        g_settings.loggedIn = 1;
    }
    // From here on the stored account's own files are in use.
    useStoredAccountFolder();

    ArtworkTable::shared().install();
    d.hooks.playReceiveSound = playReceiveSound;
    installLocalNotifications();
    // What an earlier run in this process scheduled fires again.
    platform::LocalNotificationCenter::shared().resumeRun();
    installSmsComposerSheet();
    installClusterHooks(d.hooks);
    installRootServiceHooks(d.hooks);
    app::registerAllScreens(d.registry);
    installSettingsHooks(d.serverConfiguration);
    friendsHooks().showMe = [&configuration = d.serverConfiguration] { return configuration.GetShowMe(); };
    installEmojiTable();
    installWidgetHooks();
    installBubbleHooks();
    installCallScreenRootHooks(d.hooks);
    installTrueHeartRootHooks(d.hooks);
    // The gold room's queue pictures come through the payment resources'
    // downloader (status 200 and a body, 30 s).
    trueHeartEnvironment().downLoadImagesElement = PaymentResourceManager::downLoadImagesElement;
    startContacts({ .findFriendByPhoneNumber = [](const std::string& number) -> FriendInfo* {
                       FriendList* roster = FriendList::shared();
                       return roster ? roster->FindFriendByPhoneNumber(number.c_str()) : nullptr;
                   },
        .createFriend = [](const char* userName, bool isStranger) -> FriendInfo* {
            FriendList* roster = FriendList::shared();
            return roster ? roster->CreateFriend(userName, isStranger) : nullptr;
        },
        .showFriendsTip = [](platform::ui::ViewController& friendsList) {
            if (auto* friends = dynamic_cast<FriendsView*>(&friendsList))
                friends->ShowTipClick();
        } });
    d.hooks.contactName = [](const std::string& number) {
        ContactsList* list = ContactsList::shared();
        return list ? list->GetNameByPhoneNumber(number) : std::string();
    };
    installChatMessagesRootHooks(d.hooks);
    installTalkViewRootHooks(d.hooks);
    {
        // Group conversations come from the group store and list.
        auto& groups = conversationHooks();
        groups.groupRecentTalks = [] { return ClusterDB::shared().GetRecentTalks(); };
        groups.findCluster = [](uint32_t id) { return ClusterList::shared().contains(id); };
        groups.clusterTitle = [](uint32_t id) {
            auto info = ClusterList::shared().FindCluster(id);
            return info ? clusterListTitle(*info) : std::string("--");
        };
        groups.clusterHeadImage = [](uint32_t id) { return clusterHeadImage(id); };
        groups.setClusterHidden = [](uint32_t id, bool hidden) {
            ClusterList::shared().update(id, [hidden](ClusterInfo& info) { info.hidden = hidden; });
        };
        groups.clusterUnread = [](uint32_t id) { return ClusterDB::shared().GetUnReadTalksByClusterId(id); };
        groups.clusterMessageBodies = [](uint32_t id) {
            std::vector<std::string> bodies;
            for (const auto& m : ClusterDB::shared().GetTalkMsg(id))
                bodies.emplace_back(fixedText(m.body));
            return bodies;
        };
        groups.deleteClusterRecentTalk = [](uint32_t id) { ClusterDB::shared().DeleteRecentTalk(id); };
        groups.removeClusterConversation = [](uint32_t id) {
            auto& store = ClusterDB::shared();
            store.RemoveCluster(id);
            store.DeleteRecentTalk(id);
            store.ClearTalkMsg(id);
        };
    }
    // The conversation list names its peers from the roster, and a deleted
    // friend's conversation goes from the list.
    conversationHooks().findFriend = [](const std::string& userName) -> std::optional<FriendInfo> {
        FriendList* roster = FriendList::shared();
        FriendInfo* info = roster ? roster->FindFriendByPhoneNumber(userName.c_str()) : nullptr;
        return info ? std::optional<FriendInfo>(*info) : std::nullopt;
    };
    conversationHooks().findFriendByPhoneNumber = conversationHooks().findFriend;
    friendsHooks().deleteConversations = [](const std::string& userName) {
        if (auto* list = MurrexMessageViewController::shared())
            list->deleteOneMessageByUserName(userName);
        else if (DB* store = DB::shared())
            MurrexMessageViewController::deleteFriendFromDBByUserName(*store, userName);
    };
    installFriendsStartupHooks();
    installWebPagesHooks();
    installProfileWidgets();
    friendsHooks().deleteCallRecords = [](const std::string& userName) {
        if (auto* dial = DialController::shared())
            dial->deleteRecCallWithUserName(userName);
    };
    installSmsScreensHooks(d.hooks);
    d.hooks.dialInput = dialPadInput;
    d.hooks.refreshDialBalance = refreshDialPadBalance;
    d.observeEvents();
    d.addScriptCommands();
    d.reportStoreFailures();
    d.reportStoreSalvage();

    // Voice messages open the audio session with the call engine's
    // interruption listener: a call may follow a voice message.
    chatMediaHooks().initCallAudioSession = [] { return core::initCallAudioSession(); };
    // Launch sets the session up before it listens to the volume keys.
    d.hooks.initCallAudioSession = [] { (void)core::initCallAudioSession(); };
    // Voice messages play on the speaker or the earpiece as the settings say.
    chatMediaHooks().voicePlaybackMode = [] { return g_settings.voiceRoute; };
    // A call's audio runs on the session's own voice device.
    calls::callHooks().makeSoundChannel = [] { return std::make_unique<core::SoundChannel>(); };
    MurrexAppDelegate::Services services;
    services.registry = &d.registry;
    services.hooks = &d.hooks;
    services.makeStore = [] {
        auto db = std::make_unique<DB>();
        if (!db->openError().empty())
            std::fprintf(stderr, "murrex: %s\n", db->openError().c_str());
        return db;
    };
    services.makeIm = [] {
        ImServices im = makeDefaultImServices();
        installShellImServices(im);
        im.playReceiveSound = playReceiveSound;
        im.setLoginKind = [](int32_t kind) { loginKind = kind; };
        installClusterImServices(im);
        installRootImServices(im);
        calls::installCallImServices(im);
        im.nextMsgId = [] {
            auto* root = MurrexViewController::shared();
            return root ? root->getMsgID() : uint64_t(platform::unixSeconds());
        };
        im.isAppInBackground = [] { return platform::Application::shared().state() == platform::ApplicationState::Background; };
        auto client = std::make_unique<IMProtocol>(std::move(im), im::TcpImLink::factory());
        client->startStartupWorker();
        return client;
    };
    // The root's IM client is the adapter over this run's IMProtocol; its
    // HTTP login asks the web API, and its workers run on threads of their own.
    services.makeImClient = []() -> std::unique_ptr<RootImClient> {
        auto* delegate = MurrexAppDelegate::shared();
        IMProtocol* im = delegate ? delegate->imProtocol() : nullptr;
        return im ? RootImClient::over(*im) : nullptr;
    };
    services.httpGet = [](const std::string& url, return_val& record) { return HttpInterface::getMethodOfASI(url, record); };
    services.runInBackground = [](std::function<void()> work) { std::thread(std::move(work)).detach(); };
    services.makeLists = loadStoredLists;
    services.detectNewContacts = detectNewContacts;
    services.reportMyLocation = [] { MSLocationManager::sharedInstance().reportMyLocation(); };
    services.say = [this](const std::string& line) { m_impl->say(line); };
    d.delegate = std::make_unique<MurrexAppDelegate>(std::move(services));
    // Pushes that came while the application did not run are shown on the
    // phone before it starts; the user may start it by a tap on one of
    // them ($MURREX_LAUNCH_PUSH: the text of that push), which hands the
    // push to the delegate among the launch's options.
    auto& pushes = platform::PushRegistration::shared();
    pushes.deliverArrived();
    std::optional<size_t> launchPush;
    if (const char* text = std::getenv("MURREX_LAUNCH_PUSH"); text && *text) {
        launchPush = Impl::shownPush(text);
        if (!launchPush)
            d.say(std::string("no push shows \"") + text + "\": started by its icon");
    }
    if (!launchPush || !pushes.openShownPush(*launchPush))
        platform::Application::shared().launch();
    if (auto* root = MurrexViewController::shared())
        installChatMessageRouting(root->screenContext());
    installCallScreenEnvironment();
    games::installGiftHooks();
    if (g_settings.loggedIn != 1 || fixedText(g_settings.account).empty())
        d.say("not signed in: run with --account NUMBER and MURREX_PASSWORD set");
    return true;
}

}
