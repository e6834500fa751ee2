package android.content.pm;

import android.content.Intent;
import java.io.IOException;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.NoSuchFileException;
import java.nio.file.Path;
import reef.engine.Host;

/**
 * Desktop stand-in. The installed apps are the client's own package and the
 * package names listed in "installed_apps.txt" of the data directory, one per
 * line ("#" starts a comment).
 */
public class PackageManager {
    public static final String INSTALLED_APPS_FILE = "installed_apps.txt";

    public Intent getLaunchIntentForPackage(String packageName) {
        boolean installed = isInstalled(packageName);
        Host.logInfo("PackageManager.getLaunchIntentForPackage(" + packageName + ")"
            + (installed ? "" : ": not installed"));
        if (!installed)
            return null;
        Intent launch = new Intent(Intent.ACTION_MAIN);
        launch.setPackage(packageName);
        return launch;
    }

    private static boolean isInstalled(String packageName) {
        if (packageName == null || packageName.isEmpty())
            return false;
        if (packageName.equals(Host.packageName()))
            return true;
        String dir = Host.dataDir();
        if (dir.isEmpty())
            return false;
        try {
            for (String line : Files.readAllLines(Path.of(dir, INSTALLED_APPS_FILE), StandardCharsets.UTF_8)) {
                int hash = line.indexOf('#');
                if ((hash < 0 ? line : line.substring(0, hash)).trim().equals(packageName))
                    return true;
            }
        } catch (NoSuchFileException e) {
            return false;
        } catch (IOException e) {
            Host.logError("cannot read " + INSTALLED_APPS_FILE + ": " + e.getMessage());
        }
        return false;
    }
}
