import java.util.Scanner;

// Partly right: for a composite n it prints n itself, a trivial divisor.
public class UOCSO {
  static boolean isPrime(long n) {
    for (long d = 2; d * d <= n; ++d) if (n % d == 0) return false;
    return true;
  }

  public static void main(String[] args) {
    long n = new Scanner(System.in).nextLong();
    System.out.println(isPrime(n) ? -1 : n);
  }
}
