// Fills memory outside the heap, which -Xmx does not bound, 64 MB at a time
// up to the megabytes given, and keeps it all.
import java.lang.reflect.Field;

public class OffHeap {
  public static void main(String[] args) throws Exception {
    Field field = sun.misc.Unsafe.class.getDeclaredField("theUnsafe");
    field.setAccessible(true);
    sun.misc.Unsafe unsafe = (sun.misc.Unsafe) field.get(null);
    int megabytes = Integer.parseInt(args[0]);
    long kept = 0;
    for (int done = 0; done < megabytes; done += 64) {
      long block = unsafe.allocateMemory(64L << 20);
      unsafe.setMemory(block, 64L << 20, (byte) 1);
      kept += 64;
    }
    System.out.println("kept " + kept);
  }
}
