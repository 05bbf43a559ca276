// Profile completion, step 1: the head image (picked, uploaded, kept) and
// the sex, which the service takes once and which cannot be chosen again
// afterwards. "下一步" opens step 2 once both are there.
//
// The root keeps one such screen for the run; it keeps its flags and the
// sex chosen between visits.
#pragma once

#include "Classes/profile/PickerBind.h"
#include "platform/foundation/UserHandle.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/ViewController.h"

#include <memory>
#include <optional>
#include <string>

namespace murrex {

class NavigationBar2;

struct InfoIsComPlete1 {
    bool sexIsComplete { false }; // known: stored, or accepted by the service
    bool imgIsComplete { false }; // the own head image is on the device
    bool sexIsSelected { false }; // chosen here, or known
};

class CompleteInfoView1 : public platform::ui::ViewController, public PickerBindDelegate {
public:
    static constexpr int kMaleTag = 11;
    static constexpr int kFemaleTag = 22;

    CompleteInfoView1();
    ~CompleteInfoView1() override;

    bool comeFromTrueHeart() const { return m_comeFromTrueHeart; }
    void setComeFromTrueHeart(bool on) { m_comeFromTrueHeart = on; }

    // A value of the stored profile; nullopt for a missing key or profile.
    static std::optional<std::string> getMySelfInfo(const std::string& key);

    void checkNextStepButton();
    void ClickHeadImage();
    void showLargeHeadImageView();
    void buttonsChangeState(int tag);
    void nextStep();
    void kickOutKeyBoard();
    void onGoBack();
    // The downloaded large head image (main thread), kept as OWNER's head
    // in ACCOUNT's folder (nothing once another account has signed in).
    void checkImage(const std::optional<std::string>& data, const std::string& owner, const platform::UserHandle& account);

    const InfoIsComPlete1& infoFlag() const { return m_infoFlag; }
    int64_t currentSex() const { return m_currentSex; }
    bool submitSucessed() const { return m_submitSucessed; }
    platform::ui::Button* nextButton() const { return m_nextStep.get(); }
    platform::ui::Button* maleButton() const { return m_buttonMale.get(); }
    platform::ui::Button* femaleButton() const { return m_buttonFamale.get(); }
    platform::ui::ImageView* headImageView() const { return m_headImageView.get(); }
    platform::ui::Label* headImageTip() const { return m_headImageTip.get(); }
    platform::ui::ActionSheet* headMenu() const { return m_headMenu.get(); }
    PickerBind& pickerBind() { return *m_pickerBind; }

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;
    void touchesBegan(const platform::ui::Touches& touches) override;

    // PickerBindDelegate
    void pickerBindShowImgPicker(platform::ui::Ref<platform::ui::ImagePickerController> picker) override;
    void pickerBindImgPickerShouldDismiss() override;
    void pickerbindStartUploading(const std::string& text) override;
    void pickerBindUpLoadHeadImgFinish(bool success, const std::optional<std::string>& message) override;
    void pickerBindshowActionSheet(platform::ui::ActionSheet& sheet) override;

private:
    std::weak_ptr<CompleteInfoView1> weakSelf();
    void initStaticUI();
    void styleSexButtons();
    void setSexButtonsEnabled(bool on);
    void modifySex(const std::string& sex);
    void onModifyOk(const std::string& sex, const platform::UserHandle& account);
    void onModifyFail();
    void loadOwnHeadImage(bool showIt);

    bool m_comeFromTrueHeart { false };
    InfoIsComPlete1 m_infoFlag;
    int64_t m_currentSex { -1 };
    bool m_submitSucessed { false };
    bool m_haveShowAlertView { false };
    std::unique_ptr<PickerBind> m_pickerBind;
    platform::ui::Ref<platform::ui::ImageView> m_headImageView;
    platform::ui::Ref<platform::ui::Label> m_headImageTip;
    platform::ui::Ref<platform::ui::Label> m_photoTipsView;
    platform::ui::Ref<platform::ui::Button> m_buttonMale;
    platform::ui::Ref<platform::ui::Button> m_buttonFamale;
    platform::ui::Ref<platform::ui::Button> m_nextStep;
    platform::ui::Ref<platform::ui::View> m_bgView;
    platform::ui::Ref<platform::ui::ImageView> m_largeHeadImg;
    platform::ui::Ref<platform::ui::ActionSheet> m_headMenu;
    platform::ui::Ref<NavigationBar2> m_nav2;
};

}
