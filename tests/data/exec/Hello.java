// Prints from a worker thread of an inner class.
public class Hello {
  static class Worker implements Runnable {
    public void run() { System.out.println("hello from thread"); }
  }
  public static void main(String[] args) throws Exception {
    Thread t = new Thread(new Worker());
    t.start();
    t.join();
  }
}
