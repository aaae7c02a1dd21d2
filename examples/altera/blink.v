// A first design of your own: LED 0 follows a key, LEDs 1..3 show 1 0 1 (to check the wiring)
// and LEDs 4..7 count, about five steps a second at CLK0 = 10 MHz. The logic analyser's test
// points TP[7:0] show the low byte of the counter, one step per clock.
// CLK0 and TP meet the box by name; key and led reach it through the pin file beside this one.
module blink (
    input CLK0,
    input key,
    output [7:0] led,
    output [7:0] TP
);
    reg [24:0] count = 0;
    always @(posedge CLK0)
        count <= count + 1;
    assign led = {count[24:21], 3'b101, key};
    assign TP = count[7:0];
endmodule
