package com.example.myinstallapk;

import android.app.Activity;
import java.io.IOException;
import java.io.InputStream;
import java.nio.file.Files;
import java.nio.file.Path;
import java.security.MessageDigest;
import java.security.NoSuchAlgorithmException;
import reef.engine.Host;

/**
 * Desktop stand-in of the APK installer plugin. Android's package installer
 * does not exist here, so installApk opens nothing: it records the request
 * with the APK's size and SHA-256 in "apk_install_requests.txt" of the data
 * directory (one line per request) and in the engine log.
 */
public class MainActivity {
    public static final String REQUESTS_FILE = "apk_install_requests.txt";

    private static MainActivity instance;
    private Activity activity;

    public static synchronized MainActivity getInstance() {
        Host.logInfo("MainActivity.getInstance()");
        if (instance == null)
            instance = new MainActivity();
        return instance;
    }

    public void InitCompareApi(Activity activity) {
        Host.logInfo("MainActivity.InitCompareApi()");
        this.activity = activity;
    }

    public void installApk(String path) {
        if (activity == null) {
            Host.logError("MainActivity.installApk(" + path + "): InitCompareApi was not called");
            return;
        }
        String line;
        try {
            Path apk = Path.of(path);
            line = "installApk " + path + " size=" + Files.size(apk) + " sha256=" + sha256(apk);
        } catch (IOException e) {
            line = "installApk " + path + " unreadable: " + e.getMessage();
        }
        Host.logInfo("MainActivity." + line + " (the package installer is Android's; nothing opened)");
        Host.appendLine(REQUESTS_FILE, line);
    }

    private static String sha256(Path file) throws IOException {
        MessageDigest md;
        try {
            md = MessageDigest.getInstance("SHA-256");
        } catch (NoSuchAlgorithmException e) {
            throw new IOException(e);
        }
        try (InputStream in = Files.newInputStream(file)) {
            byte[] buf = new byte[65536];
            for (int n; (n = in.read(buf)) > 0;)
                md.update(buf, 0, n);
        }
        StringBuilder hex = new StringBuilder();
        for (byte b : md.digest())
            hex.append(String.format("%02x", b));
        return hex.toString();
    }
}
