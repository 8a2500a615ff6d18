package org.trel.app;

/** A class of the app's package with none of the methods the binding calls. */
public final class Bare {
    private Bare() {}
}
