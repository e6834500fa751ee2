package android.os;

/** Marks values an Intent may carry as extras. */
public interface Parcelable {}
