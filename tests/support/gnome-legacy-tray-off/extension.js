/* exported init, enable, disable */
// The AppIndicator extension of Debian 12 (version 46) always manages the XEmbed tray; its later
// versions leave it out when legacy-tray-enabled is false, by tearing down their TrayIconsManager
// (its icons, then unmanage_screen). Version 46's TrayIconsManager.destroy() is that same
// teardown, so this calls it once the extension is enabled: everything else stays the
// extension's own code.
const Main = imports.ui.main;
const ExtensionUtils = imports.misc.extensionUtils;
const APPINDICATOR = 'ubuntu-appindicators@ubuntu.com';

let stateId = 0;

function legacyTrayOff() {
    const extension = Main.extensionManager.lookup(APPINDICATOR);
    if (!extension || extension.state !== ExtensionUtils.ExtensionState.ENABLED)
        return false;
    extension.imports.trayIconsManager.TrayIconsManager.destroy();
    log('legacy-tray-off: the AppIndicator extension manages no XEmbed tray');
    return true;
}

function init() {
}

function enable() {
    if (legacyTrayOff())
        return;
    stateId = Main.extensionManager.connect('extension-state-changed', () => {
        if (legacyTrayOff()) {
            Main.extensionManager.disconnect(stateId);
            stateId = 0;
        }
    });
}

function disable() {
    if (stateId)
        Main.extensionManager.disconnect(stateId);
    stateId = 0;
}
