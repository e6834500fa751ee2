package android.media;

import android.content.Context;
import android.net.Uri;
import java.io.IOException;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.NoSuchFileException;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.LinkedHashSet;
import java.util.List;
import java.util.Set;
import reef.engine.Host;

/**
 * Desktop stand-in. Scanning a file adds its path to the gallery index
 * "gallery_index.txt" of the data directory (one path per line, each once).
 */
public class MediaScannerConnection {
    public static final String GALLERY_INDEX_FILE = "gallery_index.txt";

    public interface OnScanCompletedListener {
        void onScanCompleted(String path, Uri uri);
    }

    public interface MediaScannerConnectionClient extends OnScanCompletedListener {
        void onMediaScannerConnected();
    }

    private final Context context;
    private final MediaScannerConnectionClient client;

    public MediaScannerConnection(Context context, MediaScannerConnectionClient client) {
        this.context = context;
        this.client = client;
    }

    public void connect() {
        if (client != null)
            client.onMediaScannerConnected();
    }

    public void disconnect() {}

    public void scanFile(String path, String mimeType) {
        scanFile(context, new String[] {path}, new String[] {mimeType}, client);
    }

    public static void scanFile(Context context, String[] paths, String[] mimeTypes,
                                OnScanCompletedListener callback) {
        if (context == null)
            throw new NullPointerException("context");
        if (paths == null)
            throw new NullPointerException("paths");
        Host.logInfo("MediaScannerConnection.scanFile(" + String.join(", ", paths) + ")");
        addToIndex(paths);
        if (callback != null) {
            for (String p : paths)
                callback.onScanCompleted(p, Uri.parse("file://" + p));
        }
    }

    private static synchronized void addToIndex(String[] paths) {
        String dir = Host.dataDir();
        if (dir.isEmpty())
            return;
        Path index = Path.of(dir, GALLERY_INDEX_FILE);
        Set<String> known = new LinkedHashSet<>();
        try {
            known.addAll(Files.readAllLines(index, StandardCharsets.UTF_8));
        } catch (NoSuchFileException e) {
            // first scan
        } catch (IOException e) {
            Host.logError("cannot read " + GALLERY_INDEX_FILE + ": " + e.getMessage());
            return;
        }
        List<String> added = new ArrayList<>();
        for (String p : paths) {
            if (p != null && known.add(p))
                added.add(p);
        }
        for (String p : added)
            Host.appendLine(GALLERY_INDEX_FILE, p);
    }
}
