package android.net;

import android.os.Parcelable;

/** Desktop stand-in: keeps the text it was parsed from. */
public class Uri implements Parcelable {
    private final String text;

    private Uri(String text) { this.text = text; }

    public static Uri parse(String uriString) {
        if (uriString == null)
            throw new NullPointerException("uriString");
        return new Uri(uriString);
    }

    public String getScheme() {
        int colon = text.indexOf(':');
        return colon > 0 ? text.substring(0, colon) : null;
    }

    public String getPath() {
        String rest = getScheme() == null ? text : text.substring(text.indexOf(':') + 1);
        if (rest.startsWith("//")) {
            int slash = rest.indexOf('/', 2);
            return slash < 0 ? "" : rest.substring(slash);
        }
        return rest;
    }

    @Override
    public String toString() { return text; }

    @Override
    public boolean equals(Object o) { return o instanceof Uri && ((Uri) o).text.equals(text); }

    @Override
    public int hashCode() { return text.hashCode(); }
}
