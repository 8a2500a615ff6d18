package org.trel.app;

import java.lang.ref.WeakReference;
import java.util.ArrayList;
import java.util.List;

/**
 * What the stand-ins were asked to do: one entry per call, "Class.method(arg|arg)", with the
 * name of the Java thread it arrived on. Text arguments are also watched weakly, so a test can
 * tell whether native code still holds a reference to them after the call.
 */
public final class CallLog {
    private static final List<String> calls = new ArrayList<>();
    private static final List<String> threads = new ArrayList<>();
    private static final List<WeakReference<Object>> watched = new ArrayList<>();

    private CallLog() {}

    static synchronized void record(String call, Object... arguments) {
        StringBuilder entry = new StringBuilder(call).append('(');
        for (int i = 0; i < arguments.length; ++i) {
            if (i > 0) entry.append('|');
            Object argument = arguments[i];
            if (argument instanceof String) watched.add(new WeakReference<>(argument));
            entry.append(argument);
        }
        calls.add(entry.append(')').toString());
        threads.add(Thread.currentThread().getName());
    }

    /** The calls recorded since the last take, and forgets them. */
    public static synchronized String[] take() {
        String[] taken = calls.toArray(new String[0]);
        calls.clear();
        threads.clear();
        return taken;
    }

    /** The threads of the calls not taken yet, in the same order. */
    public static synchronized String[] threads() {
        return threads.toArray(new String[0]);
    }

    /** True when every text argument recorded so far could be collected. */
    public static boolean argumentsCollected() throws InterruptedException {
        for (int attempt = 0; attempt < 20; ++attempt) {
            System.gc();
            synchronized (CallLog.class) {
                watched.removeIf(reference -> reference.get() == null);
                if (watched.isEmpty()) return true;
            }
            Thread.sleep(10);
        }
        return false;
    }
}
