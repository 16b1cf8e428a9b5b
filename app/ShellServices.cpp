#include "app/ShellServices.h"

#include "app/AlertScreen.h"
#include "app/NavigationController.h"
#include "game/screens/MainMenu.h"

RefPtr<CCScene> ShellServices::mainMenuScene() {
    return MainMenu::scene();
}

void ShellServices::presentAlert(const std::string& message, const std::string& ok) {
    if (auto alert = AlertScreen::alert(message, ok))
        navController_->presentViewController(alert.get(), true);
}
